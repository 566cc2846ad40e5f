// The planted trees of the checks are not looked at.
void planted(std::mt19937& rng) { place(rng(), rng()); }
