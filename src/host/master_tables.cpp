#include "host/master_tables.h"

const MasterTableInfo& Table_Info(MasterTable table) {
    static const std::vector<ValueColumn> tracking = {{L"SaisyuKosinDate", ValueKind::Date},
                                                      {L"SaisyuKosinFlg", ValueKind::Number}};
    static const MasterTableInfo tables[] = {
        {.name = L"MSTORI.dbo.MTGIJU",
         .job_name = L"mstori.dbo.MTGIJU",
         .short_name = L"MTGIJU",
         .stem = L"MTGIJU10%",
         .file = L"MTGIJU10%.CSV",
         .select =
             L"SELECT * From MSTORI.dbo.MTGIJU  ORDER BY GlobalID, MiseID, GijutuID, ShumokuID",
         .keys = {L"GlobalID", L"MiseID", L"GijutuID", L"ShumokuID"},
         .data = {{L"TaxFlg", ValueKind::Number}},
         .tracking = tracking,
         .label = L"技術"},
        {.name = L"MSTORI.dbo.MTTENP",
         .job_name = L"MSTORI.dbo.MTTENP",
         .short_name = L"MTTENP",
         .stem = L"MTTENP10%",
         .file = L"MTTENP10%.CSV",
         .select =
             L"SELECT * From MSTORI.dbo.MTTENP  ORDER BY GlobalID, MiseID, TenpanFlg, TenpanID",
         .keys = {L"GlobalID", L"MiseID", L"TenpanFlg", L"TenpanID"},
         .data = {{L"TaxFlg", ValueKind::Number}},
         .tracking = tracking,
         .label = L"店販"},
        {.name = L"MSTORI.dbo.MTMISE",
         .job_name = L"mstori.dbo.mtmise",
         .short_name = L"MTMISE",
         .stem = L"MTMISE10%",
         .file = L"MTMISE10%.CSV",
         .select = L"SELECT * From MSTORI.dbo.MTMISE",
         .keys = {L"MiseID"},
         .data = {{L"DenTeseOkDate", ValueKind::Date},
                  {L"TaxMarutani", ValueKind::Number},
                  {L"TaxMaruFlg", ValueKind::Number}},
         .tracking = tracking,
         .label = L"店舗"},
    };
    return tables[static_cast<int>(table)];
}

const std::wstring& Table_Name(MasterTable table) {
    return Table_Info(table).name;
}
