#pragma once
// The real window on a sandbox shop, started as the program starts it, with
// its state read back from the window itself.
#include "common/globals.h"
#include "support/shop_install.h"
#include "window/frm_zeik.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

struct Click {
    Ctl control; // an option button or a check box
    int index;
};

class WindowFixture : public testing::Test {
  protected:
    void SetUp() override { Reset_Globals(); }
    void TearDown() override {
        form.reset();
        Reset_Globals();
    }

    // Start-up on the shop as it is now; the window shows.
    void start() {
        form = std::make_unique<frm_ZEIK>();
        ASSERT_TRUE(form->Form_Load());
        form->Show();
    }
    void click(Click c) { SendMessageW(form->Control(c.control, c.index), BM_CLICK, 0, 0); }

    bool checked(Ctl boxes, int i) const {
        return SendMessageW(form->Control(boxes, i), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // The element shown as chosen (chosen colour and its box checked), -1 for
    // none, -2 when colours and boxes disagree or more than one is chosen.
    int marked(Ctl buttons, Ctl boxes) const {
        int found = -1;
        for (int i = 0; i < 3; ++i) {
            const COLORREF colour = Button_BackColor(form->Control(buttons, i));
            if (colour != kChosenColour && colour != kNotChosenColour)
                return -2;
            const bool chosen = colour == kChosenColour;
            if (chosen != checked(boxes, i) || (chosen && found != -1))
                return -2;
            if (chosen)
                found = i;
        }
        return found;
    }
    bool rounding_shown() const { return !IsWindowVisible(form->Control(Ctl::Frame1)); }
    bool can_run() const { return IsWindowEnabled(form->Control(Ctl::SSCommand4)); }

    ShopInstall shop;
    MessageRecorder messages;
    std::unique_ptr<frm_ZEIK> form;
};
