#include "command/arguments.h"

#include <array>
#include <optional>

namespace {

// ASCII letters in lower case; everything else as it is.
std::wstring folded(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

std::optional<int16_t> code_of(const std::array<ChoiceName, 3>& words, const std::wstring& value) {
    for (size_t i = 0; i < words.size(); ++i)
        if (value == words[i].japanese || folded(value) == words[i].ascii)
            return static_cast<int16_t>(i);
    return std::nullopt;
}

enum class Switch { Check, Run, Restore, Yes, Status, Menus, Products, Unit, Method, Out, Help };

struct SwitchInfo {
    Switch id;
    const wchar_t* name;
    bool takes_value;
};
constexpr SwitchInfo kSwitches[] = {
    {Switch::Check, L"check", false},      {Switch::Run, L"run", false},
    {Switch::Restore, L"restore", false},  {Switch::Yes, L"yes", false},
    {Switch::Status, L"status", false},    {Switch::Menus, L"menus", true},
    {Switch::Products, L"products", true}, {Switch::Unit, L"unit", true},
    {Switch::Method, L"method", true},     {Switch::Out, L"out", true},
    {Switch::Help, L"?", false},
};

CommandLine wrong(const std::wstring& why) {
    CommandLine line;
    line.mode = Mode::Error;
    line.error = why;
    return line;
}

} // namespace

CommandLine Parse_Command_Line(const std::vector<std::wstring>& arguments) {
    std::optional<std::wstring> given[std::size(kSwitches)];
    for (const std::wstring& argument : arguments) {
        if (argument.empty())
            continue;
        if (argument[0] != L'/' && argument[0] != L'-')
            return wrong(L"スイッチではない引数です: " + argument);
        const size_t colon = argument.find(L':');
        const std::wstring name = folded(argument.substr(1, colon - 1));
        const std::wstring value = colon == std::wstring::npos ? L"" : argument.substr(colon + 1);
        const SwitchInfo* info = nullptr;
        for (const SwitchInfo& s : kSwitches)
            if (name == s.name)
                info = &s;
        if (!info)
            return wrong(L"知らないスイッチです: " + argument);
        if (info->takes_value && value.empty())
            return wrong(argument + L" には :値 が要ります");
        if (!info->takes_value && colon != std::wstring::npos)
            return wrong(argument + L" は値を取りません");
        auto& slot = given[info - kSwitches];
        if (slot)
            return wrong(L"/" + std::wstring(info->name) + L" が二度指定されています");
        slot = value;
    }
    const auto has = [&](Switch s) { return given[static_cast<size_t>(s)].has_value(); };
    const auto value = [&](Switch s) { return *given[static_cast<size_t>(s)]; };

    CommandLine line;
    if (has(Switch::Help)) {
        line.mode = Mode::Usage;
        return line;
    }
    int modes = 0;
    for (Switch s : {Switch::Check, Switch::Run, Switch::Restore, Switch::Status})
        if (has(s)) {
            ++modes;
            line.mode = s == Switch::Check     ? Mode::Check
                        : s == Switch::Run     ? Mode::Run
                        : s == Switch::Restore ? Mode::Restore
                                               : Mode::Status;
        }
    if (modes > 1)
        return wrong(L"/check、/run、/restore、/status は一度に一つだけ指定できます");
    if (has(Switch::Yes)) {
        if (line.mode != Mode::Restore)
            return wrong(L"/yes は /restore と一緒にだけ指定できます");
        line.mode = Mode::RestoreYes;
    }
    if (has(Switch::Out)) {
        if (!Unattended(line.mode))
            return wrong(L"/out は /check、/run、/restore /yes、/status と一緒に指定します");
        line.out = value(Switch::Out);
    }

    const bool choices =
        has(Switch::Menus) || has(Switch::Products) || has(Switch::Unit) || has(Switch::Method);
    if (line.mode != Mode::Check && line.mode != Mode::Run) {
        if (choices)
            return wrong(L"/menus、/products、/unit、/method は /check か /run と一緒に指定します");
        return line;
    }
    if (!has(Switch::Menus) && !has(Switch::Products))
        return wrong(L"/menus か /products の少なくとも一方を指定してください");
    RunChoices& c = line.choices;
    for (auto [s, target] : {std::pair{Switch::Menus, &c.menus}, {Switch::Products, &c.products}}) {
        if (!has(s))
            continue;
        const auto code = code_of(kCategories, value(s));
        if (!code)
            return wrong(
                L"税区分は 外税、内税、非課税（exclusive、inclusive、exempt）のどれかです: " +
                value(s));
        *target = *code;
    }
    const bool exclusive = c.menus == kExclusiveTax || c.products == kExclusiveTax;
    if (!exclusive) {
        if (has(Switch::Unit) || has(Switch::Method))
            return wrong(L"/unit と /method は外税を選んだときだけ指定できます");
        c.rounding_unit = c.rounding_method = 0;
        return line;
    }
    if (!has(Switch::Unit) || !has(Switch::Method))
        return wrong(L"外税を選んだときは /unit と /method の両方を指定してください");
    const auto unit = code_of(kUnits, value(Switch::Unit));
    if (!unit)
        return wrong(L"/unit は 1、10、100（1円未満、10円未満、100円未満）のどれかです: " +
                     value(Switch::Unit));
    const auto method = code_of(kMethods, value(Switch::Method));
    if (!method)
        return wrong(L"/method は down、up、round（切り捨て、切り上げ、四捨五入）のどれかです: " +
                     value(Switch::Method));
    c.rounding_unit = *unit;
    c.rounding_method = *method;
    return line;
}

std::wstring Usage_Text() {
    return L"使い方:\r\n"
           L"  zenowa.exe                      画面を開きます\r\n"
           L"  zenowa.exe /check 選択 [/out:ファイル]   "
           L"実行したときに変わる行を数えます（何も変えません）\r\n"
           L"  zenowa.exe /run 選択 [/out:ファイル]     画面を開かずに実行します\r\n"
           L"  zenowa.exe /restore [/yes] [/out:ファイル] 最後の変更を元に戻します（/yes "
           L"で確認なし）\r\n"
           L"  zenowa.exe /status [/out:ファイル]      最後の変更とその結果を表示します\r\n"
           L"選択:\r\n"
           L"  /menus:外税|内税|非課税      技術メニュー（exclusive、inclusive、exempt も可）\r\n"
           L"  /products:外税|内税|非課税   店販商品\r\n"
           L"  /unit:1|10|100             外税の丸め単位（1円未満、10円未満、100円未満も可）\r\n"
           L"  /method:down|up|round      外税の丸め方法（切り捨て、切り上げ、四捨五入も可）\r\n"
           L"  /unit と /method は外税を選んだときに両方必要で、それ以外では指定できません。\r\n"
           L"/out:ファイル  結果を UTF-8 の key=value 行でファイルにも書きます。\r\n"
           L"終了コード: 0 完了  1 失敗（何も変わっていません）  2 使い方の誤り  "
           L"3 実行前に断りました  4 反映されたかどうか不明";
}
