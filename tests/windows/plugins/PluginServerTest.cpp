// The plug-in modules as a Windows host meets them, on the system's COM and graphics: registered and
// unregistered with regsvr32, created by programmatic identifier and by class id, Text and Run called
// by name through IDispatch, the module kept loaded by live objects and locks.
#include <activscp.h>
#include <gtest/gtest.h>
#include <ole2.h>
#include <olectl.h>
#include <windows.h>

#include "ChildProcess.h"
#include "PluginTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Umbrino's row of plugins/PluginIdentities.cmake, as the build passes it.
const wchar_t* const kClassId = L"{" LVX_UMBRINO_CLSID L"}";
const wchar_t* const kLibraryId = L"{" LVX_UMBRINO_LIBID L"}";
const wchar_t* const kInterfaceId = L"{" LVX_UMBRINO_IID L"}";
const wchar_t* const kProgId = L"Mollivo.Data";

// Runs regsvr32 silently on a module and answers its exit code.
DWORD Regsvr32(const std::wstring& module, bool unregister) {
    return RunProcess(L"regsvr32.exe /s " + std::wstring(unregister ? L"/u " : L"") + L"\"" + module + L"\"",
                      0xFFFFFFFF);
}

bool KeyExists(const std::wstring& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

std::wstring Value(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"(none)";
    return buffer;
}

// What registration writes for Umbrino, as present/absent flags.
std::vector<bool> RegisteredKeys() {
    return {KeyExists(std::wstring(L"CLSID\\") + kClassId), KeyExists(kProgId),
            KeyExists(std::wstring(L"TypeLib\\") + kLibraryId),
            KeyExists(std::wstring(L"Interface\\") + kInterfaceId)};
}

CLSID Clsid(const wchar_t* text) {
    CLSID id{};
    CLSIDFromString(text, &id);
    return id;
}

void WriteFile(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = folder + "\\" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

DISPID IdOf(IDispatch* object, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
    return id;
}

HRESULT CallByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT> lastFirst, VARIANT* result,
                   UINT* argError = nullptr) {
    DISPPARAMS params = {lastFirst.data(), nullptr, static_cast<UINT>(lastFirst.size()), 0};
    VariantInit(result);
    UINT ignored = 0;
    return object->Invoke(IdOf(object, name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                          nullptr, argError ? argError : &ignored);
}

// A minimal host of the system's VBScript engine, so that a script can call Run on a device context
// this program made (a script alone cannot make one). It records the first script error.
class ScriptSite final : public IActiveScriptSite {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == __uuidof(IActiveScriptSite)) {
            *object = static_cast<IActiveScriptSite*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR, DWORD, IUnknown**, ITypeInfo**) override {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override {
        EXCEPINFO info{};
        if (this->error.empty() && SUCCEEDED(error->GetExceptionInfo(&info))) {
            this->error = info.bstrDescription ? info.bstrDescription : L"script error";
            SysFreeString(info.bstrSource);
            SysFreeString(info.bstrDescription);
            SysFreeString(info.bstrHelpFile);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

    std::wstring error;
};

// Runs `statements`, then evaluates `expression` and answers its text ("(failed)" when it fails).
std::wstring RunVBScript(const std::wstring& statements, const std::wstring& expression, ScriptSite& site) {
    CLSID engineId{};
    IActiveScript* engine = nullptr;
    IActiveScriptParse* parser = nullptr;
    std::wstring text = L"(failed)";
    if (SUCCEEDED(CLSIDFromProgID(L"VBScript", &engineId)) &&
        SUCCEEDED(CoCreateInstance(engineId, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                                   reinterpret_cast<void**>(&engine))) &&
        SUCCEEDED(engine->QueryInterface(__uuidof(IActiveScriptParse), reinterpret_cast<void**>(&parser))) &&
        SUCCEEDED(parser->InitNew()) && SUCCEEDED(engine->SetScriptSite(&site)) &&
        SUCCEEDED(engine->SetScriptState(SCRIPTSTATE_STARTED)) &&
        SUCCEEDED(parser->ParseScriptText(statements.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                          nullptr))) {
        VARIANT result;
        VariantInit(&result);
        if (SUCCEEDED(parser->ParseScriptText(expression.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                              SCRIPTTEXT_ISEXPRESSION, &result, nullptr)) &&
            SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BSTR)))
            text.assign(result.bstrVal, SysStringLen(result.bstrVal));
        VariantClear(&result);
    }
    if (parser != nullptr) parser->Release();
    if (engine != nullptr) {
        engine->Close();
        engine->Release();
    }
    return text;
}

class PluginServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        module_ = ModuleFile(L"Umbrino.pgs");
        before_ = RegisteredKeys();
        ASSERT_EQ(Regsvr32(module_, false), 0u) << "regsvr32 Umbrino.pgs";
    }
    static void TearDownTestSuite() {
        CoFreeUnusedLibraries();
        EXPECT_EQ(Regsvr32(module_, true), 0u) << "regsvr32 /u Umbrino.pgs";
        EXPECT_EQ(RegisteredKeys(), before_) << "unregistration leaves the registry as it was";
        CoUninitialize();
    }
    static IDispatch* Create(const CLSID& clsid) {
        IDispatch* object = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        return object;
    }

    static std::wstring module_;
    static std::vector<bool> before_;
};
std::wstring PluginServer::module_;
std::vector<bool> PluginServer::before_;

TEST_F(PluginServer, RegistrationWritesClassIdentifierAndTypeLibrary) {
    EXPECT_EQ(before_, (std::vector<bool>{false, false, false, false})) << "a fresh registry";
    const std::wstring cls = std::wstring(L"CLSID\\") + kClassId;
    EXPECT_EQ(lstrcmpiW(Value(cls + L"\\InprocServer32").c_str(), module_.c_str()), 0);
    EXPECT_EQ(Value(cls + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(Value(cls + L"\\ProgID"), kProgId);
    EXPECT_EQ(Value(cls + L"\\TypeLib"), kLibraryId);
    EXPECT_EQ(Value(std::wstring(kProgId) + L"\\CLSID"), kClassId);
    ITypeLib* library = nullptr;
    ASSERT_EQ(LoadRegTypeLib(Clsid(kLibraryId), 1, 0, 0x0409, &library), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"Mollivo");
    SysFreeString(name);
    library->Release();
    EXPECT_TRUE(KeyExists(std::wstring(L"Interface\\") + kInterfaceId));
}

TEST_F(PluginServer, CreatedByIdentifierAndByClassIdTextIsTheCaption) {
    CLSID byName{};
    ASSERT_EQ(CLSIDFromProgID(kProgId, &byName), S_OK);
    EXPECT_TRUE(IsEqualCLSID(byName, Clsid(kClassId)));
    for (const CLSID& clsid : {byName, Clsid(kClassId)}) {
        IDispatch* data = Create(clsid);
        ASSERT_NE(data, nullptr);
        for (int call = 0; call < 2; ++call) {
            VARIANT text;
            ASSERT_EQ(CallByName(data, L"Text", {}, &text), S_OK);
            ASSERT_EQ(text.vt, VT_BSTR);
            EXPECT_STREQ(text.bstrVal, L"Размытие");
            VariantClear(&text);
        }
        UINT count = 0;
        EXPECT_EQ(data->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        data->Release();
    }
}

// Typed by-reference arguments (a compiled client), by-reference variants (VBScript, PowerShell) and
// plain values all reach Run, which leaves them as they were, changes the picture the same way each
// time and answers false.
TEST_F(PluginServer, RunByNameTakesEveryArgumentFormAndWritesNone) {
    IDispatch* data = Create(Clsid(kClassId));
    ASSERT_NE(data, nullptr);
    Picture picture(37, 23);
    picture.fill();
    const std::vector<uint8_t> input = picture.pixels();
    std::vector<uint8_t> first;
    for (int form = 0; form < 3; ++form) {
        picture.fill();
        LONG hdc = picture.handle(), clr1 = 0x123456, clr2 = -7;
        SHORT w = static_cast<SHORT>(picture.w), h = static_cast<SHORT>(picture.h);
        VARIANT values[5];
        for (VARIANT& v : values)
            VariantInit(&v);
        values[4].vt = VT_I4, values[4].lVal = hdc;  // hDc (rgvarg holds the last argument first)
        values[3].vt = VT_I2, values[3].iVal = w;
        values[2].vt = VT_I2, values[2].iVal = h;
        values[1].vt = VT_I4, values[1].lVal = clr1;
        values[0].vt = VT_I4, values[0].lVal = clr2;
        std::vector<VARIANT> args(5);
        for (int i = 0; i < 5; ++i) {
            VariantInit(&args[i]);
            if (form == 0) {  // typed by reference
                args[i].vt = values[i].vt | VT_BYREF;
                if (values[i].vt == VT_I2)
                    args[i].piVal = &values[i].iVal;
                else
                    args[i].plVal = &values[i].lVal;
            } else if (form == 1) {  // variants by reference
                args[i].vt = VT_VARIANT | VT_BYREF;
                args[i].pvarVal = &values[i];
            } else {  // values
                args[i] = values[i];
            }
        }
        VARIANT result;
        ASSERT_EQ(CallByName(data, L"Run", args, &result), S_OK) << "form " << form;
        EXPECT_EQ(result.vt, VT_BOOL);
        EXPECT_EQ(result.boolVal, VARIANT_FALSE);
        EXPECT_EQ(values[4].lVal, hdc);
        EXPECT_EQ(values[3].iVal, w);
        EXPECT_EQ(values[2].iVal, h);
        EXPECT_EQ(values[1].lVal, clr1);
        EXPECT_EQ(values[0].lVal, clr2);
        const std::vector<uint8_t> output = picture.pixels();
        EXPECT_NE(output, input) << "form " << form;
        if (form == 0)
            first = output;
        else
            EXPECT_EQ(output, first) << "form " << form;
    }
    if (const char* folder = std::getenv("LVX_PLUGIN_OUTPUT")) {
        WriteFile(folder, "umbrino-input.bgra", input);
        WriteFile(folder, "umbrino-wine.bgra", first);
    }
    data->Release();
}

// Named arguments go to the system's standard dispatch as they came, which places them by the type
// library's parameter names: in any order they give the positional call's result.
TEST_F(PluginServer, RunTakesNamedArgumentsInAnyOrder) {
    IDispatch* data = Create(Clsid(kClassId));
    ASSERT_NE(data, nullptr);
    Picture picture(37, 23);
    std::vector<uint8_t> results[2];
    for (int named = 0; named < 2; ++named) {
        picture.fill();
        LONG hdc = picture.handle(), clr1 = 0, clr2 = 0;
        SHORT w = static_cast<SHORT>(picture.w), h = static_cast<SHORT>(picture.h);
        std::vector<VARIANT> args(5);
        RunByReference(hdc, w, h, clr1, clr2, args.data());
        VARIANT result;
        VariantInit(&result);
        if (named) {
            // Run, then its parameters in the order of the DISPPARAMS below.
            LPOLESTR names[] = {const_cast<LPOLESTR>(L"Run"),  const_cast<LPOLESTR>(L"h"),
                                const_cast<LPOLESTR>(L"Clr2"), const_cast<LPOLESTR>(L"hdc"),
                                const_cast<LPOLESTR>(L"w"),    const_cast<LPOLESTR>(L"Clr1")};
            DISPID ids[6] = {};
            ASSERT_EQ(data->GetIDsOfNames(IID_NULL, names, 6, LOCALE_USER_DEFAULT, ids), S_OK);
            std::vector<VARIANT> shuffled = {args[2], args[0], args[4], args[3], args[1]};
            DISPPARAMS params = {shuffled.data(), ids + 1, 5, 5};
            UINT argError = 0;
            EXPECT_EQ(data->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                   nullptr, &argError),
                      S_OK);
        } else {
            EXPECT_EQ(CallByName(data, L"Run", args, &result), S_OK);
        }
        EXPECT_EQ(result.vt, VT_BOOL);
        EXPECT_EQ(w, picture.w);
        EXPECT_EQ(h, picture.h);
        results[named] = picture.pixels();
    }
    picture.fill();
    EXPECT_NE(results[0], picture.pixels());
    EXPECT_EQ(results[1], results[0]);
    data->Release();
}

TEST_F(PluginServer, RunRefusesArgumentsOfOtherTypes) {
    IDispatch* data = Create(Clsid(kClassId));
    ASSERT_NE(data, nullptr);
    struct Case {
        int position;  // of the argument made wrong, 0 = hDc
        VARTYPE type;
    };
    for (const Case c : {Case{0, VT_BSTR}, Case{1, VT_I4}, Case{2, VT_R8}, Case{4, VT_BSTR}}) {
        std::vector<VARIANT> args(5);
        for (VARIANT& v : args)
            VariantInit(&v), v.vt = VT_I2, v.iVal = 0;
        VARIANT& wrong = args[4 - c.position];
        if (c.type == VT_BSTR)
            wrong.vt = VT_BSTR, wrong.bstrVal = SysAllocString(L"10");
        else if (c.type == VT_R8)
            wrong.vt = VT_R8, wrong.dblVal = 3;
        else
            wrong.vt = VT_I4, wrong.lVal = 3;
        VARIANT result;
        UINT argError = 99;
        EXPECT_EQ(CallByName(data, L"Run", args, &result, &argError), DISP_E_TYPEMISMATCH) << c.position;
        EXPECT_EQ(argError, static_cast<UINT>(4 - c.position));
        VariantClear(&wrong);
    }
    data->Release();
}

// Unregistering removes the identifier only while it still names this class: once another module
// (Mollivo) took Mollivo.Data, it stays.
TEST_F(PluginServer, UnregistrationKeepsAnIdentifierAnotherClassTook) {
    const std::wstring other = L"{C62781F6-61BC-4D85-823D-760C5B658AE9}";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Mollivo.Data\\CLSID", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                   static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    ASSERT_EQ(Regsvr32(module_, true), 0u);
    EXPECT_EQ(Value(L"Mollivo.Data\\CLSID"), other);
    EXPECT_FALSE(KeyExists(std::wstring(L"CLSID\\") + kClassId));
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Mollivo.Data");
    ASSERT_EQ(Regsvr32(module_, false), 0u) << "registered again for the other cases";
    EXPECT_EQ(Value(L"Mollivo.Data\\CLSID"), kClassId);
}

// The resources regsvr32 and a host read: the version block with OLESelfRegister, and the icon.
TEST_F(PluginServer, ModuleCarriesVersionResourceAndIcon) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(module_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(module_.c_str(), 0, size, block.data()));
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileVersion", L"1.00"},     {L"ProductVersion", L"1.00"},          {L"ProductName", L"Mollivo"},
        {L"InternalName", L"Umbrino"}, {L"OriginalFilename", L"Umbrino.pgs"}, {L"OLESelfRegister", L""},
    };
    for (const auto& [name, expected] : strings) {
        wchar_t* value = nullptr;
        UINT length = 0;
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << name;
        EXPECT_EQ(std::wstring(value, length > 0 ? length - 1 : 0), expected);
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);

    HMODULE data = LoadLibraryExW(module_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(data, MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 48);
    EXPECT_EQ(bitmap.bmHeight, 48);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    FreeLibrary(data);
}

TEST_F(PluginServer, LiveObjectsAndLocksKeepTheModule) {
    HMODULE module = LoadLibraryW(module_.c_str());
    ASSERT_NE(module, nullptr);
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto canUnload =
        reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    auto getClass = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ASSERT_NE(canUnload, nullptr);
    ASSERT_NE(getClass, nullptr);
    CoFreeUnusedLibraries();
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClass(Clsid(kClassId), IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    IDispatch* data = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    data->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "locked";
    // A class factory the module has not got is refused.
    void* none = nullptr;
    EXPECT_EQ(getClass(IID_IDispatch, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClass(Clsid(kClassId), IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(module);
}

// VBScript passes its variables as variants by reference: Run reaches the picture, answers false and
// leaves the script's variables as they were. Declared last: under Wine the module still reports a
// live object after the engine is closed and released (measured: the other cases see none), so the
// case that counts live objects runs before this one.
TEST_F(PluginServer, VBScriptCallsRunOnADeviceContext) {
    Picture picture(37, 23);
    picture.fill();
    const std::vector<uint8_t> input = picture.pixels();
    const std::wstring hdc = std::to_wstring(picture.handle());
    ScriptSite site;
    const std::wstring got = RunVBScript(
        L"Dim d, hdc, w, h, c1, c2, r\n"
        L"Set d = CreateObject(\"Mollivo.Data\")\n"
        L"hdc = " +
            hdc +
            L" : w = 37 : h = 23 : c1 = 5 : c2 = 70000\n"
            L"r = d.Run(hdc, w, h, c1, c2)\n",
        L"TypeName(r) & \" \" & r & \" \" & hdc & \" \" & w & \" \" & h & \" \" & c1 & "
        L"\" \" & c2",
        site);
    EXPECT_EQ(site.error, L"");
    EXPECT_EQ(got, L"Boolean False " + hdc + L" 37 23 5 70000");
    EXPECT_NE(picture.pixels(), input) << "Run changed the picture";
}

}  // namespace
