/*
 * Keeps a margin and a namespace alias local to this source through an unnamed namespace.
 */
namespace {
constexpr int kMargin = 4;
namespace Id = PlantedIds;
}  // namespace
