// The window moved to a monitor of another DPI: it lays itself out again at
// the new DPI, at the rectangle Windows suggests.
#include "window/window_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct DpiCase {
    const char* name;
    int dpi;
    SIZE client;     // the client area: 11880 x 8340 twips
    int font_height; // 18 pt, the option buttons' font
};

std::ostream& operator<<(std::ostream& os, const DpiCase& c) {
    return os << c.name;
}

const DpiCase kDpis[] = {
    {"Dpi120", 120, {990, 695}, -30},
    {"Dpi144", 144, {1188, 834}, -36},
};

// A rectangle as text, for comparing and printing.
std::string text(const RECT& r) {
    std::ostringstream os;
    os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
    return os.str();
}

class DpiChangeTest : public WindowFixture, public testing::WithParamInterface<DpiCase> {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
        start();
    }
};

TEST_P(DpiChangeTest, LaysOutAgainAtTheSuggestedRectangle) {
    const DpiCase& c = GetParam();
    const HWND hwnd = form->hwnd();
    ASSERT_NE(form->Dpi(), c.dpi);
    // What Windows suggests: the client area at the new DPI, the frame kept.
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    const int frame_w = (window.right - window.left) - client.right;
    const int frame_h = (window.bottom - window.top) - client.bottom;
    const RECT suggested{40, 30, 40 + c.client.cx + frame_w, 30 + c.client.cy + frame_h};

    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&suggested));

    EXPECT_EQ(form->Dpi(), c.dpi);
    GetWindowRect(hwnd, &window);
    EXPECT_EQ(text(window), text(suggested));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, c.client.cx);
    EXPECT_EQ(client.bottom, c.client.cy);
    for (const ControlRow& row : Layout()) {
        for (int i = 0; i < row.count; ++i) {
            const RECT expected = Control_Rect(row, i, c.dpi);
            if (row.kind == Kind::Label) {
                EXPECT_EQ(text(form->Label_Rect(row.id)), text(expected))
                    << static_cast<int>(row.id);
                continue;
            }
            RECT placed;
            GetWindowRect(form->Control(row.id, i), &placed);
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&placed), 2);
            EXPECT_EQ(text(placed), text(expected)) << static_cast<int>(row.id) << "(" << i << ")";
        }
    }
    LOGFONTW font{};
    GetObjectW(
        reinterpret_cast<HFONT>(SendMessageW(form->Control(Ctl::SSCommand1, 0), WM_GETFONT, 0, 0)),
        sizeof font, &font);
    EXPECT_EQ(font.lfHeight, c.font_height);

    // Still a working window: a click chooses as before.
    click({Ctl::SSCommand1, 0});
    EXPECT_EQ(marked(Ctl::SSCommand1, Ctl::Check1), 0);
    EXPECT_TRUE(rounding_shown());
}

INSTANTIATE_TEST_SUITE_P(Dpi, DpiChangeTest, testing::ValuesIn(kDpis),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
