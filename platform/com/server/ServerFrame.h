// The server frame compiled into every plug-in module, the same source for both targets: reference
// counting and QueryInterface written once (ComObject), the Data object's Text and Run, the class
// factory and the count behind DllCanUnloadNow. What the targets do differently (reading the module's
// type library, answering IDispatch, writing the registry) is in DataServer_<target>.cpp, behind the
// functions declared at the end. Each module has its own copy of this state.
#pragma once
#include <atomic>
#include <string>

#include "ServerPlatform.h"

namespace lvx::server {

// Live objects and factories plus LockServer locks: the module stays loaded while any exist.
extern std::atomic<int32_t> gModuleReferences;

// QueryInterface, AddRef and Release of a class that implements one interface chain. Derived says
// which interface ids it answers with Answers(riid); it is final and deleted by the last Release.
template <class Derived, class Interface>
class ComObject : public Interface {
  public:
    HRESULT LVX_STDCALL QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (!Derived::Answers(riid)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ComCount LVX_STDCALL AddRef() override { return ++references_; }
    ComCount LVX_STDCALL Release() override {
        ComCount left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

  protected:
    ComObject() { ++gModuleReferences; }
    ~ComObject() { --gModuleReferences; }

  private:
    std::atomic<ComCount> references_{1};
};

// The creatable class Data: Text and Run call the plug-in (lvx/PluginServer.h); IDispatch follows
// the module's type library.
class DataObject final : public ComObject<DataObject, DataDual> {
  public:
    static bool Answers(REFIID riid);

    HRESULT LVX_STDCALL Text(BSTR* result) override;
    HRESULT LVX_STDCALL Run(ComLong* hDc, ComShort* w, ComShort* h, ComLong* clr1, ComLong* clr2,
                            VARIANT_BOOL* result) override;

    // Per target.
    HRESULT LVX_STDCALL GetTypeInfoCount(ComUint* count) override;
    HRESULT LVX_STDCALL GetTypeInfo(ComUint index, LCID lcid, ITypeInfo** info) override;
    HRESULT LVX_STDCALL GetIDsOfNames(REFIID riid, ComNames names, ComUint count, LCID lcid,
                                      DISPID* ids) override;
    HRESULT LVX_STDCALL Invoke(DISPID member, REFIID riid, LCID lcid, ComWord flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, ComUint* argError) override;

  private:
    friend ComObject;
    ~DataObject() = default;
};

class DataFactory final : public ComObject<DataFactory, IClassFactory> {
  public:
    static bool Answers(REFIID riid);

    HRESULT LVX_STDCALL CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LVX_STDCALL LockServer(ComBool lock) override;

  private:
    friend ComObject;
    ~DataFactory() = default;
};

// The types of Run's five arguments in declaration order (hDc, w, h, clr1, clr2), each passed by
// reference: what a module's type library must declare and what the frames accept.
inline constexpr VARTYPE kRunArgumentTypes[5] = {VT_I4, VT_I2, VT_I2, VT_I4, VT_I4};

// The plug-in's Text and Run with every exception caught: S_OK; E_OUTOFMEMORY when no BSTR could be
// made; DISP_E_EXCEPTION when the plug-in threw, its text in *failure.
HRESULT CallText(BSTR* result, std::string* failure);
HRESULT CallRun(ComLong hDc, ComShort w, ComShort h, ComLong clr1, ComLong clr2, VARIANT_BOOL* result,
                std::string* failure);

// ---- What each target provides ----

// Reads and checks the module's own type library on first use; S_OK when it serves the contract
// (Text: no arguments, BSTR; Run: I4, I2, I2, I4, I4, BOOL), else SELFREG_E_TYPELIB.
HRESULT ModuleStatus();
// The ids the module's type library declares (valid after ModuleStatus() answered S_OK).
const CLSID& DataClassId();
const IID& DataInterfaceId();
// The plug-in's texts come as UTF-8; a new BSTR from the target's allocator, null when out of memory.
BSTR NewBstr(const std::string& utf8);
// What DllRegisterServer and DllUnregisterServer do.
HRESULT RegisterModule();
HRESULT UnregisterModule();

}  // namespace lvx::server
