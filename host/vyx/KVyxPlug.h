// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/kVyxClassId.h"

/// Base of every SDK object: class identity and destruction. Objects are `KVyxObject`s; the plug
/// level holds what the class registry and destruction need.
class QUENASSET_HOST_API KVyxPlug {
public:
    KVyxPlug(const KVyxPlug&) = delete;
    KVyxPlug& operator=(const KVyxPlug&) = delete;

    /// Class id of the object's C++ class (overridden by every class).
    virtual kVyxClassId GetClassId() const;
    /// Destroys the object: `Destruct(recursive, dependents)` removes every connection to and
    /// from it and every reference to it, then the manager frees it when it owns it (an object
    /// the manager does not own, e.g. one on the stack, is only emptied). A second call, also
    /// from within its own destruction, does nothing.
    /// - `recursive`: also destroys the source objects that are left without any destination
    ///   once this object is gone (recursively, with the same flags).
    /// - `dependents`: also destroys the objects whose `GetReferenceTo` is this object, instead
    ///   of only clearing their reference.
    virtual void Destroy(bool recursive = false, bool dependents = false);
    /// True when the object's class (or its run-time class) is `classId` or derives from it.
    virtual bool Is(const kVyxClassId& classId) const;
    /// True when the object's run-time class is `classId` or derives from it.
    virtual bool IsRuntime(const kVyxClassId& classId) const;
    /// The class the object was created as through the manager when that is a class registered at
    /// run time for a built-in C++ class (for example "RPCGeometry"); invalid otherwise.
    virtual kVyxClassId GetRuntimeClassId() const;
    /// True when the object has a run-time class id.
    virtual bool IsRuntimePlug() const;
    virtual ~KVyxPlug();

protected:
    KVyxPlug() = default;
    /// Records the run-time class (set by the manager after creation).
    virtual void SetRuntimeClassId(const kVyxClassId& classId);
    /// Releases what the object holds; called once by `Destroy`. Overrides pass the flags on to
    /// their base's `Destruct`.
    virtual void Destruct(bool recursive, bool dependents);
    /// True once `Destroy` has started.
    bool IsBeingDestroyed() const { return mDestroying; }

private:
    /// Frees the storage after `Destruct` (the object's manager decides).
    virtual void ReleaseStorage();

    kVyxClassId mRuntimeClassId;
    bool mDestroying = false;
};
