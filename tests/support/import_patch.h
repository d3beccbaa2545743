#pragma once
// Replaces a function that this test program imports from a DLL (odbc32.dll
// unless named), for the life of the object: a stand-in for a driver that
// behaves otherwise than the ones the tests run on, in front of the real
// one, or a watcher of the calls the tool makes.
//
//   ImportPatch patch("SQLSetStmtAttrW", reinterpret_cast<void*>(&my_set_attr));
//   auto real = reinterpret_cast<decltype(&SQLSetStmtAttrW)>(patch.original());
class ImportPatch {
  public:
    ImportPatch(const char* name, void* replacement, const char* dll = "odbc32.dll");
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    void* original() const { return original_; }

  private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};
