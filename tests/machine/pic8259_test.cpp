// The 8259 model on its own: edge-triggered requests, mask, in-service
// priority, end of interrupt, initialisation.
#include <gtest/gtest.h>

#include "machine/pic8259.h"

namespace {

using machine::Pic8259;

TEST(Pic8259, StartsWithTheBiosMaskAndVectorsFrom08h) {
    Pic8259 pic;
    EXPECT_EQ(pic.read(1), 0xB8);
    EXPECT_EQ(pic.vectorBase(), 0x08);
    EXPECT_EQ(pic.deliverableLine(), -1);
}

TEST(Pic8259, RisingEdgeLatchesAMaskedRequestUntilUnmasked) {
    Pic8259 pic;
    pic.setRequestLine(4, true);
    EXPECT_EQ(pic.irr(), 0x10);
    EXPECT_EQ(pic.deliverableLine(), -1) << "IRQ 4 is masked";
    pic.write(1, 0xA8);
    EXPECT_EQ(pic.deliverableLine(), 4);
    EXPECT_EQ(pic.acknowledge(4), 0x0C);
    EXPECT_EQ(pic.irr(), 0x00);
    EXPECT_EQ(pic.isr(), 0x10);
    // The line stays high: no new edge, no new request.
    pic.setRequestLine(4, true);
    EXPECT_EQ(pic.irr(), 0x00);
}

TEST(Pic8259, ARequestWithdrawnBeforeAcknowledgeIsDropped) {
    Pic8259 pic;
    pic.write(1, 0x00);
    pic.setRequestLine(3, true);
    pic.setRequestLine(3, false);
    EXPECT_EQ(pic.deliverableLine(), -1);
}

TEST(Pic8259, InServiceLevelBlocksItselfAndLowerUntilEndOfInterrupt) {
    Pic8259 pic;
    pic.write(1, 0x00);
    pic.setRequestLine(3, true);
    pic.acknowledge(3);
    pic.setRequestLine(3, false);
    pic.setRequestLine(3, true);  // a second request on the same line
    pic.setRequestLine(4, true);  // and one of lower priority
    EXPECT_EQ(pic.deliverableLine(), -1);
    pic.setRequestLine(1, true);  // higher priority nests
    EXPECT_EQ(pic.deliverableLine(), 1);
    pic.setRequestLine(1, false);

    pic.write(0, Pic8259::OCW2_NON_SPECIFIC_EOI);
    EXPECT_EQ(pic.isr(), 0x00);
    EXPECT_EQ(pic.deliverableLine(), 3);
    pic.acknowledge(3);
    pic.acknowledge(4);
    pic.write(0, Pic8259::OCW2_EOI | Pic8259::OCW2_SL | 4);  // specific EOI for IRQ 4
    EXPECT_EQ(pic.isr(), 0x08);
    pic.write(0, Pic8259::OCW3_SELECT | Pic8259::OCW3_RR | Pic8259::OCW3_RIS);
    EXPECT_EQ(pic.read(0), 0x08) << "OCW3 selects ISR for reads of the command port";
}

TEST(Pic8259, InitialisationSetsTheVectorBaseAndClearsTheMask) {
    Pic8259 pic;
    pic.write(0, Pic8259::ICW1_INIT | Pic8259::ICW1_SNGL | Pic8259::ICW1_IC4);
    pic.write(1, 0x50);  // ICW2
    pic.write(1, 0x01);  // ICW4
    EXPECT_EQ(pic.vectorBase(), 0x50);
    EXPECT_EQ(pic.imr(), 0x00);
    pic.write(1, 0xFE);  // back to OCW1
    EXPECT_EQ(pic.imr(), 0xFE);
    pic.setRequestLine(0, true);
    EXPECT_EQ(pic.acknowledge(0), 0x50);
}

}  // namespace
