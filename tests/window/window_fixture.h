#pragma once
// The real window on a sandbox shop, started as the program starts it, with
// its state read back from the window itself.
#include "support/shop_install.h"
#include "window/frm_zeik.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct Click {
    Ctl control; // an option button or a check box
    int index;
};

// "menus 0, unit box 2": what a case clicks, for failure messages.
inline std::string Clicks_Text(const std::vector<Click>& clicks) {
    std::string text;
    for (const Click& c : clicks) {
        const char* what = "other";
        switch (c.control) {
        case Ctl::SSCommand1:
            what = "menus";
            break;
        case Ctl::Check1:
            what = "menus box";
            break;
        case Ctl::SSCommand2:
            what = "products";
            break;
        case Ctl::Check2:
            what = "products box";
            break;
        case Ctl::SSCommand3:
            what = "unit";
            break;
        case Ctl::Check3:
            what = "unit box";
            break;
        case Ctl::SSCommand6:
            what = "method";
            break;
        case Ctl::Check4:
            what = "method box";
            break;
        default:
            break;
        }
        text += (text.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(c.index);
    }
    return text.empty() ? "no clicks" : text;
}

class WindowFixture : public testing::Test {
  protected:
    void TearDown() override { form.reset(); }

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
            const COLORREF colour = form->Button_BackColor(buttons, i);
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
