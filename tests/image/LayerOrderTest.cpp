/*
 * Checks how LayerOrder edits the doubly linked order of layer slots in an ImageState: inserting,
 * removing, exchanging, cutting the order short and setting a whole new one. Each test builds its
 * links with stateInOrder, which also sets the test's head, and LayerOrder then changes both the
 * links and that head. Results are read back along the next links with walkOrder, and
 * prevLinksMirror checks that the prev links agree. Where a call must be refused, allLinks is
 * compared before and after, since a refusal may write nothing.
 */
#include "image/LayerOrder.h"
#include "CraftedLinks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Links the slots into an order as given, head first, each slot in use.
std::unique_ptr<ImageState> stateInOrder(std::initializer_list<int> order, int& head) {
    auto state = std::make_unique<ImageState>();
    const std::vector<int> slots(order);
    for (size_t i = 0; i < slots.size(); ++i) {
        LayerRecord& r = state->layers[size_t(slots[i])];
        r.inUse = 1;
        // The ends of the order get kNoLayer. For {4, 1, 6}, slot 4 has no prev, slot 1 lies
        // between 4 and 6, and slot 6 has no next.
        SetPrevLink(r, int16_t(i == 0 ? kNoLayer : slots[i - 1]));
        SetNextLink(r, int16_t(i + 1 == slots.size() ? kNoLayer : slots[i + 1]));
    }
    head = slots.empty() ? kNoLayer : slots.front();
    return state;
}

std::vector<int> walkOrder(const ImageState& state, int head) {
    std::vector<int> order;
    // The limit of 41 entries ends the walk when the links form a cycle, so a broken order fails
    // its comparison instead of hanging. The head indexes the array at once, so it must be
    // kNoLayer or a valid slot.
    for (int layer = head; layer != kNoLayer && order.size() < 41;
         layer = state.layers[size_t(layer)].NextLayer())
        order.push_back(layer);
    return order;
}

// Every prev link mirrors the next link before it.
bool prevLinksMirror(const ImageState& state, int head) {
    // Starting from kNoLayer makes the head's own prev link part of the check. An empty order
    // passes.
    int prev = kNoLayer;
    for (int layer : walkOrder(state, head)) {
        if (state.layers[size_t(layer)].PrevLayer() != prev) return false;
        prev = layer;
    }
    return true;
}

// Takes the links of every slot in array order, linked or not, so a stray write outside the order
// shows up too.
std::vector<std::pair<int16_t, int16_t>> allLinks(const ImageState& state) {
    std::vector<std::pair<int16_t, int16_t>> links;
    for (const LayerRecord& r : state.layers)
        links.emplace_back(r.PrevLayer(), r.NextLayer());
    return links;
}

// Here prev and next name the neighbours the slot goes between. With kNoLayer as prev the slot
// becomes the head: 7 before 2 turns {2, 3} into {7, 2, 3}.
TEST(LayerOrder, InsertsAtHeadMiddleAndEnd) {
    const struct {
        const char* what;
        std::initializer_list<int> order;
        int slot, prev, next;
        std::vector<int> after;
    } cases[] = {
        {"at the head", {2, 3}, 7, kNoLayer, 2, {7, 2, 3}},
        {"in the middle", {2, 3, 4}, 7, 3, 4, {2, 3, 7, 4}},
        {"at the end", {2, 3}, 7, 3, kNoLayer, {2, 3, 7}},
        {"into an empty order", {}, 5, kNoLayer, kNoLayer, {5}},
        // A history step's links from a crafted file: a neighbour out of range is none.
        {"neighbours out of range", {2}, 7, 2, 99, {2, 7}},
    };
    for (const auto& c : cases) {
        int head = kNoLayer;
        auto state = stateInOrder(c.order, head);
        // stateInOrder marks just the linked slots as in use, so the slot to insert is marked
        // here.
        state->layers[size_t(c.slot)].inUse = 1;
        LayerOrder(*state, head).InsertBetween(c.slot, c.prev, c.next);
        EXPECT_EQ(walkOrder(*state, head), c.after) << c.what;
        EXPECT_TRUE(prevLinksMirror(*state, head)) << c.what;
    }
}

TEST(LayerOrder, RemovesHeadLastAndOnly) {
    const struct {
        const char* what;
        std::initializer_list<int> order;
        int slot;
        std::vector<int> after;
        int newHead;
    } cases[] = {
        {"the head", {4, 1, 6}, 4, {1, 6}, 1},
        {"the middle", {4, 1, 6}, 1, {4, 6}, 4},
        {"the last", {4, 1, 6}, 6, {4, 1}, 4},
        {"the only one", {4}, 4, {}, kNoLayer},
    };
    for (const auto& c : cases) {
        int head = kNoLayer;
        auto state = stateInOrder(c.order, head);
        // Read before the removal, so that the last checks can tell whether the slot still holds
        // them: for slot 1 in {4, 1, 6}, prev 4 and next 6.
        const LayerLinks before = LayerOrder::LinksOf(state->layers[size_t(c.slot)]);
        LayerOrder(*state, head).Remove(c.slot);
        EXPECT_EQ(head, c.newHead) << c.what;
        EXPECT_EQ(walkOrder(*state, head), c.after) << c.what;
        EXPECT_TRUE(prevLinksMirror(*state, head)) << c.what;
        // The removed slot keeps its links: a history step records them to put it back.
        const LayerLinks kept = LayerOrder::LinksOf(state->layers[size_t(c.slot)]);
        EXPECT_EQ(kept.prev, before.prev) << c.what;
        EXPECT_EQ(kept.next, before.next) << c.what;
    }
}

// Neighbours are the delicate case. In {0, 1, 2, 3}, slot 1 holds links (0, 2) and slot 2 holds
// (1, 3), so plainly swapping the pairs would make each slot point at itself. Both argument orders
// are tried, as either layer may come first. In "apart by one" the two layers share neighbour 2,
// which must have both its links changed.
TEST(LayerOrder, ExchangeSwapsPlacesInEveryArrangement) {
    const struct {
        const char* what;
        std::initializer_list<int> order;
        int current, target;
        std::vector<int> after;
        int newHead;
    } cases[] = {
        {"target right after", {0, 1, 2, 3}, 1, 2, {0, 2, 1, 3}, 0},
        {"target right before", {0, 1, 2, 3}, 2, 1, {0, 2, 1, 3}, 0},
        {"head after", {5, 1, 2}, 5, 1, {1, 5, 2}, 1},
        {"head before", {5, 1, 2}, 1, 5, {1, 5, 2}, 1},
        {"head with the fourth", {0, 1, 2, 3, 4}, 0, 3, {3, 1, 2, 0, 4}, 3},
        {"fourth with the head", {0, 1, 2, 3, 4}, 3, 0, {3, 1, 2, 0, 4}, 3},
        {"apart by one", {0, 1, 2, 3, 4}, 1, 3, {0, 3, 2, 1, 4}, 0},
        {"apart, last", {7, 8, 9, 10}, 8, 10, {7, 10, 9, 8}, 7},
        {"two layers", {4, 9}, 9, 4, {9, 4}, 9},
    };
    for (const auto& c : cases) {
        int head = kNoLayer;
        auto state = stateInOrder(c.order, head);
        ASSERT_TRUE(LayerOrder(*state, head).Exchange(c.current, c.target)) << c.what;
        EXPECT_EQ(walkOrder(*state, head), c.after) << c.what;
        EXPECT_TRUE(prevLinksMirror(*state, head)) << c.what;
        EXPECT_EQ(head, c.newHead) << c.what;
    }
}

TEST(LayerOrder, ExchangeRefusesBadLinksWithoutWriting) {
    struct Case {
        const char* what;
        int current, target;
        // Damages the links after a sound order has been built. The lambdas capture nothing, so
        // they convert to this plain function pointer.
        void (*spoil)(ImageState&);
    };
    const Case cases[] = {
        {"same layer", 1, 1, [](ImageState&) {}},
        {"target not in the list", 1, 7, [](ImageState& s) { s.layers[7].inUse = 1; }},
        {"current out of range", 45, 1, [](ImageState&) {}},
        {"negative target", 1, -3, [](ImageState&) {}},
        {"current's prev far away", 2, 0, [](ImageState& s) { SetPrevLink(s.layers[2], 500); }},
        {"target's next far away", 0, 2, [](ImageState& s) { SetNextLink(s.layers[2], 500); }},
        {"current's next negative", 1, 3, [](ImageState& s) { SetPrevLink(s.layers[3], -7); }},
        {"target's prev far away", 3, 1, [](ImageState& s) { SetPrevLink(s.layers[1], 40); }},
        {"adjacent, target's prev far away", 2, 1,
         [](ImageState& s) { SetPrevLink(s.layers[1], 500); }},
        {"adjacent, target's next far away", 1, 2,
         [](ImageState& s) { SetNextLink(s.layers[2], 500); }},
        {"adjacent, current's next far away", 2, 1,
         [](ImageState& s) { SetNextLink(s.layers[2], 500); }},
    };
    for (const Case& c : cases) {
        int head = kNoLayer;
        auto state = stateInOrder({0, 1, 2, 3}, head);
        c.spoil(*state);
        // Taken after the damage, so the bad link itself must also survive the refused call
        // unchanged.
        const auto before = allLinks(*state);
        EXPECT_FALSE(LayerOrder(*state, head).Exchange(c.current, c.target)) << c.what;
        EXPECT_EQ(head, 0) << c.what;
        EXPECT_EQ(allLinks(*state), before) << c.what;
    }
}

// Slot 3 loses its next link, which ends the walk there, while slot 1 keeps its prev link to 3.
TEST(LayerOrder, KeepOnlyEndsTheOrderAtItsHead) {
    int head = kNoLayer;
    auto state = stateInOrder({3, 1, 2}, head);
    LayerOrder(*state, head).KeepOnly(3);
    EXPECT_EQ(head, 3);
    EXPECT_EQ(walkOrder(*state, head), (std::vector<int>{3}));
    // The slots after it are left to the caller, which frees them.
    EXPECT_EQ(state->layers[1].PrevLayer(), 3);
}

TEST(LayerOrder, SetOrderLinksEverySlotAndLeavesOthers) {
    int head = kNoLayer;
    auto state = stateInOrder({0, 1}, head);
    // Slot 9 is in neither order. Its odd prev link shows that SetOrder leaves such slots
    // untouched.
    SetPrevLink(state->layers[9], 33);
    const std::vector<int> order{5, 0, 12};
    LayerOrder(*state, head).SetOrder(order);
    EXPECT_EQ(head, 5);
    EXPECT_EQ(walkOrder(*state, head), order);
    EXPECT_TRUE(prevLinksMirror(*state, head));
    EXPECT_EQ(state->layers[9].PrevLayer(), 33);

    const auto before = allLinks(*state);
    // Slot 2 is valid and 40 is one past the last slot. All entries must be checked before the
    // first write, or slot 2 would already have changed when 40 is refused.
    const std::vector<int> bad{2, 40};
    LayerOrder(*state, head).SetOrder(bad);
    EXPECT_EQ(head, 5);
    EXPECT_EQ(allLinks(*state), before);
}

} // namespace
