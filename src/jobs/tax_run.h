#pragma once
// The database work of a run: each chosen table backed up just before its
// first change, then the changes, all in one transaction on the connection.
#include "database/connection.h"
#include "jobs/run_record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Tax categories as the host stores them: 0 exclusive, 1 inclusive, 2 exempt.
constexpr int16_t kNoChoice = -1; // the table stays as it is
constexpr int16_t kExclusiveTax = 0;

// Who started a run: the window, or the command line, where nobody reads a
// message before the run goes on.
enum class Started { Window, CommandLine };

struct RunChoices {
    int16_t menus = kNoChoice;                      // tax category of the technique menus
    int16_t products = kNoChoice;                   // tax category of the retail products
    int16_t rounding_unit = 0, rounding_method = 0; // written with exclusive tax only
};

// The names of the choices, index = the code the host stores: as the record
// writes them, and as the command line also takes them in ASCII.
struct ChoiceName {
    const wchar_t* japanese;
    const wchar_t* ascii;
};
inline constexpr std::array<ChoiceName, 3> kCategories = {
    {{L"外税", L"exclusive"}, {L"内税", L"inclusive"}, {L"非課税", L"exempt"}}};
inline constexpr std::array<ChoiceName, 3> kUnits = {
    {{L"1円未満", L"1"}, {L"10円未満", L"10"}, {L"100円未満", L"100"}}};
inline constexpr std::array<ChoiceName, 3> kMethods = {
    {{L"切り捨て", L"down"}, {L"切り上げ", L"up"}, {L"四捨五入", L"round"}}};

// One change, the run: the record settled first, then recorded in folder's
// ZENOWA.LOG with its choices and date; in one transaction on cn, under the
// shop's lock, the processing date checked against date (Check_SyoriDate),
// each chosen table backed up (its first backup, or its next generation) and
// its backup recorded just before its first change, then the changes with
// the processing date; committed.
// Returns the record, with the rows changed per table. A backup that could
// not be written shows its message and the window's run goes on; the
// command line's run fails there, recorded, with nothing changed. A commit whose
// answer was lost is looked into again (Settle_Lost_Commit) and its outcome
// returned; any other failure raises with nothing of the run committed, after
// recording it. The taskbar button shows how far it is.
RunRecord Run_Tax_Change(Connection& cn, int16_t shop, const RunChoices& choices,
                         const std::wstring& date, const std::wstring& folder,
                         Started started = Started::Window);

// True when the run writes the rounding: exclusive tax chosen for either.
bool Chooses_Rounding(const RunChoices& choices);

// "実行 技術=内税 店販=変更なし 丸め=変更なし": what a run was asked to do, for
// its record.
std::wstring Choices_Text(const RunChoices& choices);
// "外税", "内税", "非課税", or "変更なし" for kNoChoice.
std::wstring Category_Text(int16_t code);
// "10円未満・四捨五入" when the choices write the rounding, else "変更なし".
std::wstring Rounding_Text(const RunChoices& choices);
// The choices back from Choices_Text's text; nullopt when it is not one.
std::optional<RunChoices> Read_Choices(const std::wstring& text);
