// Lines 8 to 15, 17, 18 and 19 (a call over two lines) draw twice where the order is the
// compiler's; the check must report those.
void refused(ZuGrim& image, CQuantizer& q, std::mt19937& rng, int i, int base) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> d(0, 9);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto twice = [&] { return pick(2) * 2; };
    image.SetPaletteRGB(uint8_t(i), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    setPixel(MakeRgbValue(base + rng() % 9, base + rng() % 9, 0));
    q.AddColor(random() & 255, random() & 255, 0);
    place(d(rng), d(rng));
    place(pick(3), 1, pick(4));
    const int sum = rng() % 9 + rng() % 9, other = 0;
    place(size(rng()), rng());
    place(twice(), twice());
    auto engine = std::mt19937(3);
    const bool same = engine() == engine();
    fill(static_cast<uint8_t>(rng()) | static_cast<uint8_t>(rng()));
    place(std::uniform_int_distribution<int>(0, 9)(rng),
          std::uniform_int_distribution<int>(0, 9)(rng));
}

// Sequenced draws, a draw in another's arguments, a lambda's own body, a copied engine,
// comments and strings: none of lines 25 to 42 is a fault.
void passed(ZuGrim& image, std::mt19937& rng, std::vector<uint8_t>& v, Chain& chain) {
    const RgbQuad quad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    const int w = 1 + int(rng() % 6), h = 1 + int(rng() % 6);
    const uint8_t b = uint8_t(rng());
    const uint8_t g = uint8_t(rng());
    image.SetPaletteRGB(0, uint8_t(rng()), g, b);
    std::cout << rng() << rng();
    std::generate(v.begin(), v.end(), [&] { return uint8_t(rng()); });
    apply([&](int n) { return rng() % n + 1; }, int(rng() % 3));
    v[rng() % 4] = uint8_t(rng() % 3 ? 0 : rng());
    const bool both = rng() % 2 && rng() % 2, either = (rng(), rng() % 2);
    chain.first(rng()).second(rng());
    place(std::uniform_int_distribution<int>(0, int(rng() % 9))(rng), w + h);
    std::mt19937 copy(rng);
    place(rng, int(rng() % 3));
    // place(rng(), rng()) and rng() % 9 + rng() % 9 in a comment.
    const char* said = "place(rng(), rng())";
}
