// The target part of the server frame on the stand-in: the type library read from the module's own
// file, IDispatch answered from its member table (Dispatcher), registration in the stand-in registry.
#include <mutex>
#include <vector>

#include "ServerFrame.h"
#include "lvx/Dispatcher.h"
#include "lvx/ModulePath.h"
#include "lvx/ServerRegistration.h"
#include "lvx/TypeLibrary.h"

namespace lvx::server {
namespace {

const char kAnchor = 0;  // an address inside this module, to find its file

struct ModuleLibrary {
    std::once_flag once;
    HRESULT status = E_UNEXPECTED;
    std::string path;
    TypeLibrary library;
    const TypeLibMember* text = nullptr;
    const TypeLibMember* run = nullptr;
};
ModuleLibrary gModule;

// Checks that the library declares the members the frame implements.
HRESULT Bind(ModuleLibrary& m) {
    const TypeLibInterface& iface = m.library.iface;
    m.text = iface.findMember("Text");
    m.run = iface.findMember("Run");
    if (m.text == nullptr || m.text->returnType != VT_BSTR || !m.text->arguments.empty())
        return SELFREG_E_TYPELIB;
    if (m.run == nullptr || m.run->returnType != VT_BOOL || m.run->arguments.size() != 5)
        return SELFREG_E_TYPELIB;
    for (size_t i = 0; i < 5; ++i)
        if ((m.run->arguments[i].type & ~VT_BYREF) != kRunArgumentTypes[i]) return SELFREG_E_TYPELIB;
    return S_OK;
}

ModuleLibrary& Module() {
    std::call_once(gModule.once, [] {
        gModule.path = ModulePathOf(&kAnchor);
        gModule.status = LoadTypeLibrary(gModule.path, &gModule.library);
        if (SUCCEEDED(gModule.status)) gModule.status = Bind(gModule);
    });
    return gModule;
}

HRESULT Raise(EXCEPINFO* exception, const std::string& description) {
    if (exception != nullptr) {
        *exception = EXCEPINFO{};
        exception->bstrSource = BstrFromUtf8(Module().library.name);
        exception->bstrDescription = BstrFromUtf8(description);
        exception->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT ModuleStatus() {
    return Module().status;
}

const CLSID& DataClassId() {
    return Module().library.coclass.clsid;
}

const IID& DataInterfaceId() {
    return Module().library.iface.iid;
}

BSTR NewBstr(const std::string& utf8) {
    return BstrFromUtf8(utf8);
}

HRESULT RegisterModule() {
    return RegisterInprocServer(Module().path, Module().library);
}

HRESULT UnregisterModule() {
    return UnregisterInprocServer(Module().path, Module().library);
}

// Hosts read the type library from the module file; the stand-in has no type information objects.
HRESULT DataObject::GetTypeInfoCount(ComUint* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT DataObject::GetTypeInfo(ComUint, LCID, ITypeInfo** info) {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT DataObject::GetIDsOfNames(REFIID riid, ComNames names, ComUint count, LCID, DISPID* ids) {
    if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return Dispatcher(Module().library.iface).GetIDsOfNames(names, count, ids);
}

HRESULT DataObject::Invoke(DISPID member, REFIID riid, LCID, ComWord flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, ComUint* argError) {
    if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const ModuleLibrary& m = Module();
    const TypeLibMember* called = nullptr;
    std::vector<int32_t> args;
    HRESULT hr = Dispatcher(m.library.iface).Bind(member, flags, params, argError, &called, args);
    if (FAILED(hr)) return hr;
    std::string failure;
    if (called == m.text) {
        BSTR text = nullptr;
        hr = CallText(&text, &failure);
        if (hr == DISP_E_EXCEPTION) return Raise(exception, failure);
        if (FAILED(hr)) return hr;
        if (result == nullptr) {
            SysFreeString(text);
        } else {
            result->vt = VT_BSTR;
            result->bstrVal = text;
        }
        return S_OK;
    }
    if (called == m.run) {
        VARIANT_BOOL done = VARIANT_FALSE;
        hr = CallRun(args[0], static_cast<ComShort>(args[1]), static_cast<ComShort>(args[2]), args[3],
                     args[4], &done, &failure);
        if (hr == DISP_E_EXCEPTION) return Raise(exception, failure);
        if (FAILED(hr)) return hr;
        if (result != nullptr) {
            result->vt = VT_BOOL;
            result->boolVal = done;
        }
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;  // declared in the library but not implemented here
}

}  // namespace lvx::server
