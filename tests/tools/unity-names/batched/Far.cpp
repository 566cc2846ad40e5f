namespace {
// The same alias is the same namespace; the same constant is a clash.
namespace Id = PlantedIds;
constexpr int kMargin = 6;
}  // namespace
