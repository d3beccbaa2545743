#include "window/layout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kPanel = RGB(192, 255, 255);
constexpr COLORREF kFace = kSysColour | COLOR_BTNFACE;
constexpr COLORREF kText = kSysColour | COLOR_BTNTEXT;
constexpr FontSpec kNone{};
constexpr FontSpec kHuge{27.75, false, false};
constexpr FontSpec kButton{18, false, false};
constexpr FontSpec kNote{12, true, false};

// Captions that start-up sets (Label1, Label4, SSCommand1, SSCommand2) and the
// colours it sets (Label5, SSCommand1, SSCommand2) start as the defaults here.
// clang-format off
constexpr ControlRow kLayout[] = {
  // id               kind              n  captions                                      left                top                 width  height back                fore                              font                  style
    {Ctl::Command1,   Kind::FlatButton, 1, {L"処理中です"},                              {2790},             {2400},             6255,  3015,  RGB(255, 128, 128), kText,                            kHuge,                kHidden},
    {Ctl::Frame1,     Kind::Frame,      1, {},                                           {660},              {5340},             10665, 2775,  kPanel,             kText,                            kNone,                kPlain},
    {Ctl::Check4,     Kind::CheckBox,   3, {},                                           {5430, 5430, 5430}, {5940, 6660, 7440}, 195,   360,   kPanel,             kText,                            kNone,                kPlain},
    {Ctl::SSCommand6, Kind::FlatButton, 3, {L"切り捨て", L"切り上げ", L"四捨五入"},      {3300, 3300, 3300}, {5850, 6600, 7350}, 2025,  480,   kNotChosenColour,   kText,                            kButton,              kPlain},
    {Ctl::Check3,     Kind::CheckBox,   3, {},                                           {2970, 2970, 2970}, {5940, 6660, 7440}, 195,   360,   kPanel,             kText,                            kNone,                kPlain},
    {Ctl::SSCommand3, Kind::FlatButton, 3, {L"1円未満", L"10円未満", L"100円未満"},      {840, 840, 840},    {5850, 6600, 7350}, 2025,  480,   kNotChosenColour,   kText,                            kButton,              kPlain},
    {Ctl::Check2,     Kind::CheckBox,   3, {},                                           {2070, 5040, 7980}, {4950, 4950, 4950}, 195,   360,   kPanel,             kText,                            kNone,                kPlain},
    {Ctl::Check1,     Kind::CheckBox,   3, {},                                           {2070, 5040, 7980}, {3300, 3300, 3300}, 195,   360,   kPanel,             kText,                            kNone,                kPlain},
    {Ctl::SSCommand2, Kind::FlatButton, 3, {},                                           {780, 3750, 6720},  {3780, 3780, 3780}, 2805,  1125,  kFace,              kText,                            kButton,              kPlain},
    {Ctl::SSCommand1, Kind::FlatButton, 3, {},                                           {780, 3750, 6720},  {2160, 2160, 2160}, 2805,  1125,  kFace,              kText,                            kButton,              kPlain},
    {Ctl::SSCommand4, Kind::FlatButton, 1, {L"実行"},                                    {9840},             {3450},             1455,  1455,  RGB(255, 128, 255), kText,                            kButton,              kDisabled},
    {Ctl::SSCommand5, Kind::FlatButton, 1, {L"終了"},                                    {150},              {90},               1395,  705,   RGB(192, 192, 255), kText,                            kButton,              kPlain},
    {Ctl::Label7,     Kind::Label,      1, {L"←　レジ精算時の外税額の丸め方法を選択。"}, {6210},             {5970},             5295,  855,   kFace,              kText,                            kNote,                kTransparent},
    {Ctl::Label4,     Kind::Label,      1, {},                                           {1170},             {1350},             10245, 825,   kFace,              RGB(255, 0, 0),                   kNote,                kTransparent},
    {Ctl::Label8,     Kind::Label,      1, {L"注意："},                                  {390},              {1350},             765,   795,   kFace,              RGB(255, 0, 0),                   kNote,                kTransparent},
    {Ctl::Label3,     Kind::Label,      1, {L" 外税にした時の消費税額の端数処理"},       {840},              {5370},             5025,  345,   RGB(255, 255, 192), kText,                            kNote,                kBorder | kCentred},
    {Ctl::Label2,     Kind::Label,      1, {},                                           {810},              {5730},             5055,  2325,  kPanel,             kText,                            kNone,                kBorder},
    {Ctl::Label1,     Kind::Label,      1, {},                                           {330},              {930},              11235, 465,   kFace,              kText,                            {14.25, true, false}, kTransparent},
    {Ctl::Label6,     Kind::Label,      1, {},                                           {150},              {810},              11565, 7485,  kPanel,             kText,                            kNone,                kPlain},
    {Ctl::Label5,     Kind::Label,      1, {L"ゼノワ"},                                  {330},              {90},               11385, 675,   kFace,              kSysColour | COLOR_HIGHLIGHTTEXT, {27.75, false, true}, kBorder | kCentred},
};
// clang-format on

// Row i describes control i, so that a control's row is found by its id.
constexpr bool rows_in_id_order() {
    for (int i = 0; i < kCtlCount; ++i)
        if (static_cast<int>(kLayout[i].id) != i)
            return false;
    return true;
}
static_assert(std::size(kLayout) == kCtlCount && rows_in_id_order());

constexpr int kFirstId = 100;

} // namespace

COLORREF Resolve_Colour(COLORREF colour) {
    return (colour & kSysColour) ? GetSysColor(static_cast<int>(colour & ~kSysColour)) : colour;
}

std::span<const ControlRow> Layout() {
    return kLayout;
}

const ControlRow& Layout_Row(Ctl id) {
    return kLayout[static_cast<int>(id)];
}

int Control_Id(Ctl id, int index) {
    return kFirstId + static_cast<int>(id) * kMaxElements + index;
}

bool Find_Control(int control_id, Ctl& id, int& index) {
    const int n = control_id - kFirstId;
    if (n < 0 || n >= kCtlCount * kMaxElements)
        return false;
    id = static_cast<Ctl>(n / kMaxElements);
    index = n % kMaxElements;
    return index < Layout_Row(id).count;
}

int Twips_To_Pixels(int twips, int dpi) {
    return static_cast<int>(std::lround(twips * static_cast<double>(dpi) / 1440.0));
}

RECT Control_Rect(const ControlRow& row, int index, int dpi) {
    const int left = Twips_To_Pixels(row.left[index], dpi);
    const int top = Twips_To_Pixels(row.top[index], dpi);
    return {left, top, left + Twips_To_Pixels(row.width, dpi),
            top + Twips_To_Pixels(row.height, dpi)};
}

int Font_Height(double points, int dpi) {
    return -Twips_To_Pixels(static_cast<int>(std::lround(points * 20)), dpi);
}

std::vector<Element> Tab_Order() {
    struct Placed {
        Element element;
        int left, top, bottom;
    };
    std::vector<Placed> placed;
    // Not "処理中です": hidden at first, it shows only while the window is
    // disabled.
    for (const ControlRow& row : kLayout)
        if ((row.kind == Kind::FlatButton || row.kind == Kind::CheckBox) && !(row.style & kHidden))
            for (int i = 0; i < row.count; ++i)
                placed.push_back({{row.id, i}, row.left[i], row.top[i], row.top[i] + row.height});
    std::ranges::sort(placed, [](const Placed& a, const Placed& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    // Number the lines, then order by line and left edge.
    std::vector<std::pair<int, const Placed*>> lines;
    const Placed* first = nullptr;
    int line = 0;
    for (const Placed& p : placed) {
        const int middle = (p.top + p.bottom) / 2;
        if (!first || middle < first->top || middle > first->bottom) {
            first = &p;
            ++line;
        }
        lines.push_back({line, &p});
    }
    std::ranges::stable_sort(lines, [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->left < b.second->left;
    });
    std::vector<Element> order;
    for (const auto& [n, p] : lines)
        order.push_back(p->element);
    return order;
}
