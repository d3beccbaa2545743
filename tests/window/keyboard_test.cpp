// The window from the keyboard, as any Windows dialog: Tab and Shift+Tab
// move the focus through the enabled, uncovered buttons and check boxes in
// reading order, Enter and Space on the focused one click it, Esc does
// nothing, and a dotted rectangle shows where the focus is.
#include "window/window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// A key as the focused window receives it; Shift held for Shift+Tab.
void press(HWND focus, WPARAM key, bool shift = false) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(focus, WM_KEYDOWN, key, 1);
    if (key == VK_SPACE) // a button clicks when Space is let go
        SendMessageW(focus, WM_KEYUP, key, 0xC0000001);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

class KeyboardTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
        start();
        SetFocus(form->hwnd());
    }
    // The focused control as "SSCommand1(0)"-like text, "form" or "other".
    std::string focused() const {
        const HWND focus = GetFocus();
        if (focus == form->hwnd())
            return "form";
        static const char* const names[] = {"Command1",   "Frame1",     "Check4",     "SSCommand6",
                                            "Check3",     "SSCommand3", "Check2",     "Check1",
                                            "SSCommand2", "SSCommand1", "SSCommand4", "SSCommand5",
                                            "Label7",     "Label4",     "Label8",     "Label3",
                                            "Label2",     "Label1",     "Label6",     "Label5"};
        Ctl id;
        int index = 0;
        if (!Find_Control(GetDlgCtrlID(focus), id, index))
            return "other";
        std::string name = names[static_cast<int>(id)];
        return Layout_Row(id).count > 1 ? name + "(" + std::to_string(index) + ")" : name;
    }
    // The focus after each of n presses of Tab (or Shift+Tab).
    std::vector<std::string> tabs(int n, bool shift = false) {
        std::vector<std::string> seen;
        for (int i = 0; i < n; ++i) {
            press(GetFocus(), VK_TAB, shift);
            seen.push_back(focused());
        }
        return seen;
    }
};

const std::vector<std::string> kCategoriesInReadingOrder = {
    "SSCommand5", "SSCommand1(0)", "SSCommand1(1)", "SSCommand1(2)", "Check1(0)",
    "Check1(1)",  "Check1(2)",     "SSCommand2(0)", "SSCommand2(1)", "SSCommand2(2)",
    "Check2(0)",  "Check2(1)",     "Check2(2)"};

TEST_F(KeyboardTest, TabSkipsTheDisabledRunButtonAndTheCoveredRoundingGroup) {
    std::vector<std::string> expected = kCategoriesInReadingOrder;
    expected.push_back("SSCommand5"); // round again
    EXPECT_EQ(tabs(14), expected);
}

TEST_F(KeyboardTest, ShiftTabGoesBackwards) {
    EXPECT_EQ(tabs(3, true), (std::vector<std::string>{"Check2(2)", "Check2(1)", "Check2(0)"}));
}

TEST_F(KeyboardTest, TabReachesTheRunButtonAndTheRoundingGroupOnceShown) {
    click({Ctl::SSCommand1, 0}); // exclusive tax: the group shows, "実行" enabled
    SetFocus(form->Control(Ctl::Check2, 2));
    EXPECT_EQ(tabs(13),
              (std::vector<std::string>{"SSCommand3(0)", "Check3(0)", "SSCommand6(0)", "Check4(0)",
                                        "SSCommand3(1)", "Check3(1)", "SSCommand6(1)", "Check4(1)",
                                        "SSCommand3(2)", "Check3(2)", "SSCommand6(2)", "Check4(2)",
                                        "SSCommand5"}));
    SetFocus(form->Control(Ctl::SSCommand2, 2));
    EXPECT_EQ(tabs(1), std::vector<std::string>{"SSCommand4"}) << "実行 ends its line";
}

struct KeyCase {
    const char* name;
    Click target;
    WPARAM key;
    int menus, products; // chosen categories afterwards
};

std::ostream& operator<<(std::ostream& os, const KeyCase& c) {
    return os << c.name;
}

const KeyCase kKeys[] = {
    {"SpaceOnButton", {Ctl::SSCommand1, 1}, VK_SPACE, 1, -1},
    {"EnterOnButton", {Ctl::SSCommand2, 2}, VK_RETURN, -1, 2},
    {"SpaceOnCheckBox", {Ctl::Check2, 0}, VK_SPACE, -1, 0},
    {"EnterOnCheckBox", {Ctl::Check1, 2}, VK_RETURN, 2, -1},
    {"EscapeDoesNothing", {Ctl::SSCommand1, 0}, VK_ESCAPE, -1, -1},
};

class KeyTest : public KeyboardTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeyOnTheFocusedControl) {
    const KeyCase& c = GetParam();
    const HWND target = form->Control(c.target.control, c.target.index);
    SetFocus(target);
    press(target, c.key);
    EXPECT_EQ(marked(Ctl::SSCommand1, Ctl::Check1), c.menus);
    EXPECT_EQ(marked(Ctl::SSCommand2, Ctl::Check2), c.products);
    EXPECT_TRUE(IsWindow(form->hwnd()));
    EXPECT_TRUE(messages.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest, testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- where the focus is shows --------------------------------------------

struct FocusCase {
    const char* name;
    Click control;
    int inset; // twips from the edge to the dotted line
};

std::ostream& operator<<(std::ostream& os, const FocusCase& c) {
    return os << c.name;
}

const FocusCase kFocusCases[] = {
    {"Button", {Ctl::SSCommand1, 1}, 60},
    {"CheckBox", {Ctl::Check2, 1}, 0},
};

class FocusTest : public KeyboardTest, public testing::WithParamInterface<FocusCase> {
  protected:
    // Pixels of the control's top dotted line that differ from its background.
    int dots(HWND control) const {
        UpdateWindow(form->hwnd());
        RECT r;
        GetClientRect(control, &r);
        const int inset = Twips_To_Pixels(GetParam().inset, form->Dpi());
        const Ctl id = GetParam().control.control;
        const COLORREF back = Layout_Row(id).kind == Kind::FlatButton
                                  ? form->Button_BackColor(id, GetParam().control.index)
                                  : Resolve_Colour(Layout_Row(id).back);
        const HDC dc = GetDC(control);
        int found = 0;
        for (int x = r.left + inset + 1; x < std::min<int>(r.right - inset - 1, inset + 30); ++x)
            found += GetPixel(dc, x, r.top + inset) != back;
        ReleaseDC(control, dc);
        return found;
    }
};

TEST_P(FocusTest, FocusedControlShowsADottedRectangle) {
    const HWND control = form->Control(GetParam().control.control, GetParam().control.index);
    EXPECT_EQ(dots(control), 0) << "nothing before it has the focus";
    SetFocus(control);
    EXPECT_GE(dots(control), 3) << "dots along the top of the focus rectangle";
    press(control, VK_SPACE);
    EXPECT_GE(dots(control), 3) << "still there once clicked";
    SetFocus(form->Control(Ctl::SSCommand5));
    EXPECT_EQ(dots(control), 0) << "gone with the focus";
}

INSTANTIATE_TEST_SUITE_P(Focus, FocusTest, testing::ValuesIn(kFocusCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
