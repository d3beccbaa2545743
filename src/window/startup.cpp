// Start-up and shut-down of the window: start-up's findings kept, the
// choices begun from the shop row, the dressed window and the blinking
// caution heading.
#include "window/frm_zeik.h"

#include "host/connections.h"
#include "win32/system.h"

#include <cmath>

namespace {

constexpr const wchar_t* kWhatItDoes =
    L"※技術及び店販メニューの税区分（外税・内税・非課税）を変更します。";
constexpr const wchar_t* kMenuCategories[] = {L"技術を外税に", L"技術を内税に", L"技術を非課税に"};
constexpr const wchar_t* kProductCategories[] = {L"店販を外税に", L"店販を内税に",
                                                 L"店販を非課税に"};
constexpr const wchar_t* kCaution =
    L"ゼノワを行うと昨日以前の伝票訂正が出来なくなります。\r\n"
    L"伝票訂正を行いたい場合はお手数をお掛けしますがお問い合わせください。\r\n"
    L"宜しくお願いいたします。";

} // namespace

bool frm_ZEIK::Form_Load() {
    std::optional<Shop> shop = Start_Up(*this);
    if (!shop)
        return false;
    shop_ = std::move(*shop);
    choices_ = {kNoChoice, kNoChoice, shop_.mise.rounding_unit, shop_.mise.rounding_method};
    Set_BackColor(Ctl::Label5, 0, RGB(0, 134, 189));
    Centre();
    Set_Caption(Ctl::Label1, 0, kWhatItDoes);
    for (int i = 0; i < kMaxElements; ++i)
        Set_Caption(Ctl::SSCommand1, i, std::wstring(kMenuCategories[i]) + L"\r\n変更");
    for (int i = 0; i < kMaxElements; ++i)
        Set_Caption(Ctl::SSCommand2, i, std::wstring(kProductCategories[i]) + L"\r\n変更");
    for (int i = 0; i < kMaxElements; ++i) {
        Set_BackColor(Ctl::SSCommand1, i, kNotChosenColour);
        Set_BackColor(Ctl::SSCommand2, i, kNotChosenColour);
    }
    Set_Caption(Ctl::Label4, 0, kCaution);
    SetTimer(hwnd_, kTimer1Id, kTimer1Interval, nullptr);
    return true;
}

void frm_ZEIK::Centre() {
    RECT window;
    GetWindowRect(hwnd_, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    const auto left = std::lround((GetSystemMetrics(SM_CXSCREEN) - width) / 2.0);
    const auto top = std::lround((GetSystemMetrics(SM_CYSCREEN) - height) / 2.0);
    SetWindowPos(hwnd_, nullptr, static_cast<int>(left), static_cast<int>(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void frm_ZEIK::Form_Unload() {
    L_End_CN(shop_.CN);
}

void frm_ZEIK::Unload(int exit_code) {
    Form_Unload();
    DestroyWindow(hwnd_);
    PostQuitMessage(exit_code);
}

void frm_ZEIK::SSCommand5_Click() {
    Unload();
}

void frm_ZEIK::Timer1_Timer() {
    const std::wstring& caption = Label_Caption(Ctl::Label8);
    Set_Caption(Ctl::Label8, 0, caption.empty() ? Layout_Row(Ctl::Label8).caption[0] : L"");
}
