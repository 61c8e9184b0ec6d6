// The target part of the server frame on Windows: the type library embedded in the module file
// (resource TYPELIB 1, read with LoadTypeLibEx), IDispatch through it (the system's standard dispatch:
// ITypeInfo::GetIDsOfNames and ITypeInfo::Invoke, which calls Text and Run through the vtable), and
// registration in the system registry as regsvr32 expects it (RegisterTypeLib for the library).
#include <mutex>
#include <vector>

#include "ServerFrame.h"

namespace lvx::server {
namespace {

const char kAnchor = 0;  // an address inside this module, to find its file

struct ModuleLibrary {
    std::once_flag once;
    HRESULT status = E_UNEXPECTED;
    std::wstring path;
    ITypeLib* library = nullptr;    // held for the module's life
    ITypeInfo* dispatch = nullptr;  // `_Data` as a dispatch interface, for GetTypeInfo
    ITypeInfo* vtable = nullptr;    // `_Data`'s vtable part, through which Invoke calls
    std::wstring name;
    GUID libid{};
    WORD major = 0, minor = 0;
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN32;
    CLSID clsid{};
    IID iid{};
    MEMBERID run = DISPID_UNKNOWN;
};
ModuleLibrary gModule;

std::wstring ModuleFile() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&kAnchor), &module))
        return {};
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// True when parameter i of the function is a pointer to `type`.
bool PointsTo(const FUNCDESC* f, int i, VARTYPE type) {
    const TYPEDESC& t = f->lprgelemdescParam[i].tdesc;
    return t.vt == VT_PTR && t.lptdesc != nullptr && t.lptdesc->vt == type;
}

// Finds Text and Run in the vtable part and checks that they are what the frame implements:
// Text([out, retval] BSTR*) and Run(I4*, I2*, I2*, I4*, I4*, [out, retval] VARIANT_BOOL*).
HRESULT Bind(ModuleLibrary& m) {
    TYPEATTR* attr = nullptr;
    if (FAILED(m.vtable->GetTypeAttr(&attr))) return SELFREG_E_TYPELIB;
    const WORD count = attr->cFuncs;
    m.vtable->ReleaseTypeAttr(attr);
    bool textOk = false, runOk = false;
    for (WORD i = 0; i < count; ++i) {
        FUNCDESC* f = nullptr;
        if (FAILED(m.vtable->GetFuncDesc(i, &f))) continue;
        BSTR name = nullptr;
        if (SUCCEEDED(m.vtable->GetDocumentation(f->memid, &name, nullptr, nullptr, nullptr)) && name) {
            if (lstrcmpiW(name, L"Text") == 0) {
                textOk = f->cParams == 1 && PointsTo(f, 0, VT_BSTR);
            } else if (lstrcmpiW(name, L"Run") == 0) {
                m.run = f->memid;
                runOk = f->cParams == 6 && PointsTo(f, 5, VT_BOOL);
                for (int p = 0; p < 5 && runOk; ++p)
                    runOk = PointsTo(f, p, kRunArgumentTypes[p]);
            }
            SysFreeString(name);
        }
        m.vtable->ReleaseFuncDesc(f);
    }
    return textOk && runOk ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT Load(ModuleLibrary& m) {
    m.path = ModuleFile();
    if (m.path.empty()) return E_UNEXPECTED;
    HRESULT hr = LoadTypeLibEx(m.path.c_str(), REGKIND_NONE, &m.library);
    if (FAILED(hr)) return SELFREG_E_TYPELIB;
    TLIBATTR* lib = nullptr;
    if (FAILED(m.library->GetLibAttr(&lib))) return SELFREG_E_TYPELIB;
    m.libid = lib->guid;
    m.major = lib->wMajorVerNum;
    m.minor = lib->wMinorVerNum;
    m.lcid = lib->lcid;
    m.syskind = lib->syskind;
    m.library->ReleaseTLibAttr(lib);
    BSTR name = nullptr;
    if (FAILED(m.library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr)) || name == nullptr)
        return SELFREG_E_TYPELIB;
    m.name.assign(name, SysStringLen(name));
    SysFreeString(name);

    bool haveClass = false;
    for (UINT i = 0, n = m.library->GetTypeInfoCount(); i < n; ++i) {
        TYPEKIND kind;
        ITypeInfo* info = nullptr;
        if (FAILED(m.library->GetTypeInfoType(i, &kind)) || FAILED(m.library->GetTypeInfo(i, &info)))
            continue;
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attr))) {
            if (kind == TKIND_COCLASS && !haveClass) {
                m.clsid = attr->guid;
                haveClass = true;
            } else if (kind == TKIND_DISPATCH && m.dispatch == nullptr &&
                       (attr->wTypeFlags & TYPEFLAG_FDUAL)) {
                m.iid = attr->guid;
                m.dispatch = info;
                m.dispatch->AddRef();
                HREFTYPE ref = 0;
                if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref))) info->GetRefTypeInfo(ref, &m.vtable);
            }
            info->ReleaseTypeAttr(attr);
        }
        info->Release();
    }
    if (!haveClass || m.dispatch == nullptr || m.vtable == nullptr) return SELFREG_E_TYPELIB;
    return Bind(m);
}

ModuleLibrary& Module() {
    std::call_once(gModule.once, [] { gModule.status = Load(gModule); });
    return gModule;
}

std::wstring GuidText(const GUID& id) {
    wchar_t text[40];
    int n = StringFromGUID2(id, text, 40);
    return n > 0 ? std::wstring(text, n - 1) : std::wstring();
}

std::wstring ProgId() {
    return Module().name + L".Data";
}

// Sets a text value (the default one for an empty name) of HKEY_CLASSES_ROOT\key, creating the key.
LONG SetText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k = nullptr;
    LONG r =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
    if (r != ERROR_SUCCESS) return r;
    r = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return r;
}

// The default text value of HKEY_CLASSES_ROOT\key; empty when it does not exist.
std::wstring GetText(const std::wstring& key) {
    wchar_t buffer[1024];
    LONG size = sizeof buffer;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), buffer, &size) != ERROR_SUCCESS) return {};
    size_t n = static_cast<size_t>(size) / sizeof(wchar_t);
    while (n > 0 && buffer[n - 1] == L'\0')
        --n;
    return std::wstring(buffer, n);
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// Where RegisterTypeLib recorded the library file for this module's platform.
std::wstring TypeLibKey(const ModuleLibrary& m) {
    wchar_t version[32];
    wsprintfW(version, L"\\%x.%x\\%lx\\%s", m.major, m.minor, static_cast<unsigned long>(m.lcid),
              m.syskind == SYS_WIN64 ? L"win64" : L"win32");
    return L"TypeLib\\" + GuidText(m.libid) + version;
}

// Reads one Run argument as the type library declares it: I2 or I4, by value, by reference, or as
// a by-reference variant holding either (scripting clients pass their variables so); an I2 widens
// into an I4 argument. False for anything else.
bool ReadArgument(const VARIANT& given, VARTYPE declared, LONG* value) {
    const VARIANT* v = &given;
    if (v->vt == (VT_VARIANT | VT_BYREF)) {
        if (v->pvarVal == nullptr) return false;
        v = v->pvarVal;
    }
    const bool byRef = (v->vt & VT_BYREF) != 0;
    switch (v->vt & ~VT_BYREF) {
        case VT_I2:
            if (byRef && v->piVal == nullptr) return false;
            *value = byRef ? *v->piVal : v->iVal;
            return true;
        case VT_I4:
            if (declared != VT_I4 || (byRef && v->plVal == nullptr)) return false;
            *value = byRef ? *v->plVal : v->lVal;
            return true;
        default:
            return false;
    }
}

}  // namespace

HRESULT ModuleStatus() {
    return Module().status;
}

const CLSID& DataClassId() {
    return Module().clsid;
}

const IID& DataInterfaceId() {
    return Module().iid;
}

BSTR NewBstr(const std::string& utf8) {
    if (utf8.empty()) return SysAllocStringLen(L"", 0);
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return nullptr;
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (text != nullptr) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text, n);
    return text;
}

HRESULT RegisterModule() {
    const ModuleLibrary& m = Module();
    const std::wstring clsid = GuidText(m.clsid), progId = ProgId();
    const std::wstring classKey = L"CLSID\\" + clsid;
    wchar_t version[16];
    wsprintfW(version, L"%u.%u", m.major, m.minor);
    bool ok = SetText(classKey, nullptr, progId) == ERROR_SUCCESS &&
              SetText(classKey + L"\\InprocServer32", nullptr, m.path) == ERROR_SUCCESS &&
              SetText(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment") == ERROR_SUCCESS &&
              SetText(classKey + L"\\ProgID", nullptr, progId) == ERROR_SUCCESS &&
              SetText(classKey + L"\\TypeLib", nullptr, GuidText(m.libid)) == ERROR_SUCCESS &&
              SetText(classKey + L"\\VERSION", nullptr, version) == ERROR_SUCCESS;
    if (!ok) return SELFREG_E_CLASS;
    // The identifier may belong to another class so far (Mollivo.Data): the last registration takes it.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, progId.c_str());
    if (SetText(progId, nullptr, progId) != ERROR_SUCCESS ||
        SetText(progId + L"\\CLSID", nullptr, clsid) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    std::wstring path = m.path;
    return SUCCEEDED(RegisterTypeLib(m.library, path.data(), nullptr)) ? S_OK : SELFREG_E_TYPELIB;
}

// Removes what RegisterModule wrote, and only while it is still this module's: a class, identifier
// or library registered since by another file stays.
HRESULT UnregisterModule() {
    const ModuleLibrary& m = Module();
    const std::wstring clsid = GuidText(m.clsid), progId = ProgId();
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring server = GetText(classKey + L"\\InprocServer32");
    if (server.empty() || SameFile(server, m.path)) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey.c_str());
        if (GetText(progId + L"\\CLSID") == clsid) RegDeleteTreeW(HKEY_CLASSES_ROOT, progId.c_str());
    }
    const std::wstring library = GetText(TypeLibKey(m));
    if (!library.empty() && SameFile(library, m.path))
        UnRegisterTypeLib(m.libid, m.major, m.minor, m.lcid, m.syskind);
    return S_OK;
}

HRESULT DataObject::GetTypeInfoCount(ComUint* count) {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT DataObject::GetTypeInfo(ComUint index, LCID, ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *info = Module().dispatch;
    (*info)->AddRef();
    return S_OK;
}

HRESULT DataObject::GetIDsOfNames(REFIID riid, ComNames names, ComUint count, LCID, DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(Module().vtable, names, count, ids);
}

// Run's by-reference arguments are first read into by-reference copies of the declared types, so
// that clients whose variables are variants (VBScript, PowerShell) and clients that pass values
// reach it too; Run never writes its arguments, so the caller's variables stay as they were. Named
// arguments and other members go to the standard dispatch as they came.
HRESULT DataObject::Invoke(DISPID member, REFIID riid, LCID, ComWord flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, ComUint* argError) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const ModuleLibrary& m = Module();
    DataDual* self = this;
    if (member != m.run || params == nullptr || params->cArgs != 5 || params->cNamedArgs != 0)
        return DispInvoke(self, m.vtable, member, flags, params, result, exception, argError);
    LONG longs[5] = {};
    SHORT shorts[5] = {};
    VARIANT copies[5];
    for (UINT r = 0; r < 5; ++r) {
        const VARTYPE declared = kRunArgumentTypes[4 - r];  // rgvarg holds the arguments last first
        LONG value = 0;
        if (!ReadArgument(params->rgvarg[r], declared, &value)) {
            if (argError != nullptr) *argError = r;
            return DISP_E_TYPEMISMATCH;
        }
        VariantInit(&copies[r]);
        copies[r].vt = declared | VT_BYREF;
        if (declared == VT_I2) {
            shorts[r] = static_cast<SHORT>(value);
            copies[r].piVal = &shorts[r];
        } else {
            longs[r] = value;
            copies[r].plVal = &longs[r];
        }
    }
    DISPPARAMS copy = {copies, nullptr, 5, 0};
    return DispInvoke(self, m.vtable, member, flags, &copy, result, exception, argError);
}

}  // namespace lvx::server
