// Each case below case 0 writes a layer's order links outside LayerOrder, spelt another way,
// and must not compile; case 0 reads them, moves whole records and writes through LayerOrder,
// and must.
#include "image/ImageState.h"
#include "image/LayerOrder.h"

#include <utility>

void planted(ImageState& state, LayerRecord& r, LayerRecord* p) {
#if PLANTED == 0
    int head = 0;
    LayerOrder(state, head).InsertBetween(2, 0, 1);
    LayerOrder::SetLinks(r, {});
    const OrderLinks copy = p->links;
    LayerRecord moved = std::move(r);
    r = std::move(moved);
    std::swap(state.layers[0], state.layers[1]);
    (void)copy;
    (void)(r.PrevLayer() + state.layers[1].NextLayer() + LayerOrder::LinksOf(*p).next);
#elif PLANTED == 1
    r.links.prevLayer = 1;
#elif PLANTED == 2
    state.layers[3].links.nextLayer++;
#elif PLANTED == 3
    p->links.nextLayer = 2;
#elif PLANTED == 4
    auto& links = r.links;
    links.prevLayer = 3;
#elif PLANTED == 5
    r.links = state.layers[1].links;
#elif PLANTED == 6
    r.links = {};
#elif PLANTED == 7
    std::swap(r.links, p->links);
#elif PLANTED == 8
    auto& [prev, next] = r.links;
    prev = 4;
#elif PLANTED == 9
    int16_t OrderLinks::*field = &OrderLinks::nextLayer;
    r.links.*field = 5;
#elif PLANTED == 10
    struct Sneak : OrderLinks {};
#elif PLANTED == 11
    using Links = OrderLinks;
    const_cast<Links&>(static_cast<const Links&>(r.links)) = Links();
#elif PLANTED == 12
    r.PrevLayer() = 6;
#elif PLANTED == 13
    std::exchange(p->links, OrderLinks());
#endif
}
