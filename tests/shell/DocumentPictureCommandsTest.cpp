/*
 * Runs application-wide picture commands against one document and checks that each lands there as
 * one history step. A fake frame holds the dialog answers and the result size, so a test sets
 * them, runs the command and reads the history, step name and pixels. The commands build on each
 * other's results.
 */
#include "shell/DocumentPictureCommands.h"
#include "shell/WholePictureCommands.h"

#include "DocumentFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct OneDocument {
    OneDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        MakeBlankDocument(doc, frame, 6, 4, 0x405060); // blue 0x40, green 0x50, red 0x60
    }
    // Stands before doc because members are built in this order and doc's constructor takes its
    // roles from the frame.
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
    DocumentPictureCommands commands;
};

TEST(DocumentPictureCommands, TheApplicationsAdjustmentsReachTheDocument) {
    OneDocument t;
    WholePictureContext context{t.frame, t.frame, {&t.doc}, t.commands, 0};
    t.frame.dialogs.brightnessContrast = DialogServices::BrightnessContrast{40, 0, false};
    RunBrightnessContrast(context);
    ASSERT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(t.doc.StepName(1), u"명도·대비 조절");
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0), (std::vector<uint8_t>{0x40 + 40, 0x50 + 40, 0x60 + 40}));

    t.frame.dialogs.colourBalance = DialogServices::ColourBalance{0, 10, 0, -16, 0, false};
    RunColourAdjust(context);
    ASSERT_EQ(t.doc.History().Position(), 2);
    EXPECT_EQ(t.doc.StepName(2), u"색상조정");
    // Blue is 64 + 40 - 16 = 88, green 80 + 40 = 120 and red 96 + 40 + 10 = 146, so the balance
    // works on the brightened pixels.
    EXPECT_EQ(LayerPixel(t.doc, 0, 0, 0),
              (std::vector<uint8_t>{0x40 + 40 - 16, 0x50 + 40, 0x60 + 40 + 10}));

    t.frame.dialogs.imageSize = DialogServices::ImageSize{96, false};
    t.frame.m_nResultWidth = 3;
    t.frame.m_nResultHeight = 2;
    RunImageResize(context);
    EXPECT_EQ(t.doc.State().canvasWidth, 3);
    EXPECT_EQ(t.doc.State().canvasHeight, 2);
    ASSERT_EQ(t.doc.History().Position(), 3);
    EXPECT_EQ(t.doc.StepName(3), u"이미지크기");
}

} // namespace
