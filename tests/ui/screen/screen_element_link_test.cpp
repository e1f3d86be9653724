// Elements reach the running screen through the link installed when the UI
// is prepared: their map exclusion areas follow their moves and go when
// they are hidden.
#include "basic/implementation_registry.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/director_phase.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"
#include "ui/screen/screen_element_link.h"

#include <gtest/gtest.h>

#include <memory>

namespace screen_element_link_test {
namespace {

class ScreenElementLinkTest : public screen_test::SCREEN_TEST {};

const MAP_EXCLUSION_AREA* AreaOf(KVUI_SCREEN& screen, const COMMON* element) {
    for (const MAP_EXCLUSION_AREA& area : screen.GetMapExclusions().GetAreas()) {
        if (area.element == element) return &area;
    }
    return nullptr;
}

TEST_F(ScreenElementLinkTest, ElementAreasFollowTheElementThroughTheLink) {
    ELEMENT_SCREEN* previous = GetElementScreen();
    MakeScreen();
    IMPLEMENTATION_REGISTRY* setUp = GetImplementationRegistry(PHASE_PREPARE_FOR_UI, true);
    ASSERT_NE(setUp, nullptr);
    setUp->RunHooks(nullptr);
    ASSERT_EQ(GetElementScreen(), &GetScreenElementLink());

    auto graphic = std::make_unique<SPRITE_LAYER>();
    graphic->SetSize(200, 100);
    graphic->SetPosition(50, 20);
    auto* layer = new KVUI_LAYER(std::move(graphic));
    auto* element = new COMMON(layer);
    layer->AddChild(element);
    element->SetStateBits(COMMON::OVERMAPLAYER);
    element->SetPosition(10, 40);
    element->w = 30;
    element->h = 20;
    EXPECT_EQ(AreaOf(*screen, element), nullptr);   // not listed: moves change nothing

    screen->UpdateMapExclusionAreas(element);
    const MAP_EXCLUSION_AREA* area = AreaOf(*screen, element);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->present);
    EXPECT_EQ(area->left, 60);
    EXPECT_EQ(area->top, 60);
    EXPECT_EQ(area->width, 30);
    EXPECT_EQ(area->height, 20);

    element->SetPosition(15, 40);   // a listed element's move updates its area
    area = AreaOf(*screen, element);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->left, 65);

    element->OnHide();
    EXPECT_EQ(AreaOf(*screen, element), nullptr);
    layer->Release();
    SetElementScreen(previous);
}

}  // namespace
}  // namespace screen_element_link_test
