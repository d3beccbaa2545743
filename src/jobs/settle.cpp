#include "jobs/settle.h"

#include "jobs/change_lock.h"
#include "jobs/change_rows.h"

RunRecord Find_Change(Connection& cn, const RunRecord& change, const std::wstring& folder) {
    RunRecord found = change;
    for (TableRecord& t : found.tables)
        t.rows = 0;
    // Backup lines go before a table's first UPDATE: without one, nothing
    // was sent.
    if (change.tables.empty()) {
        found.outcome = Outcome::FoundOut;
        return found;
    }
    found.outcome = Outcome::Unknown;
    std::vector<TableImage> images;
    try {
        images = Change_Images(cn, Read_Record(folder), change, folder);
    } catch (const AppError& e) {
        if (e.number() != kErrBackupRead)
            throw;
        return found;
    }
    // Only rows the change altered tell anything; a row gone tells nothing.
    size_t at_after = 0, at_before = 0, neither = 0;
    for (size_t i = 0; i < images.size(); ++i)
        for (const RowNow& r : Rows_Now(cn, change.shop, images[i])) {
            if (r.state == RowState::Gone || r.row->before == r.row->after)
                continue;
            if (r.state == RowState::AtAfter) {
                ++at_after;
                ++found.tables[i].rows;
            } else if (r.state == RowState::AtBefore) {
                ++at_before;
            } else {
                ++neither;
            }
        }
    if (neither || (at_after && at_before))
        return found;
    found.outcome = at_after ? Outcome::FoundIn : Outcome::FoundOut;
    if (!at_after)
        for (TableRecord& t : found.tables)
            t.rows = 0;
    return found;
}

void Settle_Record(Connection& cn, int16_t shop, const std::wstring& folder) {
    const std::optional<RunRecord> last = Newest_Change(folder, shop);
    // A change whose record cannot be read is not guessed at: the restore
    // refuses it.
    if (!last || !last->readable ||
        (last->outcome != Outcome::Unfinished && last->outcome != Outcome::Unknown))
        return;
    // Under the shop's lock: a change still running in another session
    // holds it, and is refused rather than taken for one that died. The
    // transaction only reads, and its end releases the lock.
    Transaction transaction(cn);
    Take_Change_Lock(cn, shop);
    const RunRecord found = Find_Change(cn, *last, folder);
    // An unknown outcome is recorded once.
    if (found.outcome != Outcome::Unknown || last->outcome == Outcome::Unfinished)
        Append_End(folder, found);
}
