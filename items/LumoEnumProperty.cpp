/*
 * Keeps typed values keyed by name and namespace in a std::map ordered by CompareKeyText, each
 * entry holding its value and a changed flag. put_Item, Add and AddEntry all end in
 * InsertOrReplaceStored, which marks the entry changed and drops the enumeration cursor; Remove
 * and Clear drop the cursor too. get__NewEnum creates a LumoEnumVARIANT that reads back through
 * HostGetCount and HostGetAt, which step the cached cursor through the map and wrap each entry in
 * a new LumoProperty by GetItemAsVariant. VisitEntries and AddEntry reach the entries directly,
 * without those snapshots.
 */
#include "LumoEnumProperty.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "ItemText.h"
#include "ZoCOMUtilities.h"
#include "StoredValue.h"
#include "ZoCheck.h"
#include "ZoFrame.h"
#include "ZoVariant.h"

ZO_SOURCE_FILE_IS(CLumoEnumProperty::kSourceFile)

namespace {

// Negative, zero or positive as left sorts before, with or after right.
int CompareKeyText(const CComBSTR& left, const CComBSTR& right) noexcept
{
    // A null string sorts before any other, even an empty one; two nulls are equal.
    if (!left.m_str || !right.m_str)
        return (left.m_str ? 1 : 0) - (right.m_str ? 1 : 0);
    const UINT leftLength = left.Length();
    const UINT rightLength = right.Length();
    // Unit by unit up to the shorter length, so "Z" (0x5A) sorts before "a" (0x61).
    for (UINT i = 0, common = std::min(leftLength, rightLength); i < common; ++i) {
        const auto leftUnit = static_cast<std::uint16_t>(left.m_str[i]);
        const auto rightUnit = static_cast<std::uint16_t>(right.m_str[i]);
        if (leftUnit != rightUnit)
            return leftUnit < rightUnit ? -1 : 1;
    }
    // With the common part equal, the shorter sorts first: "ab" before "abc".
    return leftLength < rightLength ? -1 : (leftLength > rightLength ? 1 : 0);
}

}  // namespace

// The LPCOLESTR casts make CComBSTR copy each text as a NUL-terminated string, so a BSTR "a\0b" of
// length 3 becomes the key "a".
CLumoEnumProperty::PropertyKey::PropertyKey(BSTR name, BSTR nameSpace)
    : name(static_cast<LPCOLESTR>(name)), nameSpace(static_cast<LPCOLESTR>(nameSpace))
{
}

namespace {

// The key text of the string, as the copying constructor keeps it: up to its first NUL.
void TakeKeyText(BSTR* from, CComBSTR& into)
{
    // With no NUL within the BSTR's length, the string is taken whole and the caller's pointer set
    // to null, so the caller no longer owns it; otherwise it is copied up to the first NUL and the
    // caller keeps its own.
    if (ViewOfBstr(*from).find(OLECHAR(0)) == OleStringView::npos) {
        into.Attach(*from);
        *from = nullptr;
    } else {
        into = static_cast<LPCOLESTR>(*from);
    }
}

}  // namespace

CLumoEnumProperty::PropertyKey::PropertyKey(BSTR* name, BSTR* nameSpace)
{
    TakeKeyText(name, this->name);
    TakeKeyText(nameSpace, this->nameSpace);
}

bool CLumoEnumProperty::PropertyKeyOrder::operator()(const PropertyKey& left, const PropertyKey& right) const noexcept
{
    // Name decides, and namespace only breaks a tie, so ("x", "b") sorts before ("y", "a").
    const int byName = CompareKeyText(left.name, right.name);
    return byName != 0 ? byName < 0 : CompareKeyText(left.nameSpace, right.nameSpace) < 0;
}

void CLumoEnumProperty::ReleaseMembers()
{
    m_classFactory.Clear();
}

STDMETHODIMP CLumoEnumProperty::ToString(VARIANT nIndent, BSTR* pStr)
{
    if (!pStr)
        return E_POINTER;
    ZO_METHOD(OLESTR("CLumoEnumProperty::ToString"), IID_ILumoEnumProperty)
    {
        const CWalkScope walking(m_walking, zoSourceFile, __LINE__, zoFunctionName);
        const LONG level = IndentLevel(nIndent);
        const OleString indent = IndentText(level);
        OleString text = indent + OLESTR("LumoEnumProperty\n");
        // Entries print in key order, each on its own line: indent, name, namespace in brackets,
        // then the value.
        for (const auto& [key, entry] : m_properties) {
            text += indent;
            text += ViewOfBstr(key.name);
            text += OLESTR(" (");
            text += ViewOfBstr(key.nameSpace);
            text += OLESTR("): ");
            CComPtr<ILumoItemBase> nested;
            // Only an object that answers ILumoItemBase prints nested; any other value, another
            // object included, prints through CZoVariant::ToString.
            if (CZoVariant::IsObject(entry.value))
                nested = ZoQueryIfAnswers<ILumoItemBase>(entry.value.punkVal);
            if (nested) {
                // A nested text ends in its own line break, so an empty line follows it.
                CComBSTR nestedText;
                // A failing nested ToString is raised through ZoCheck and ends this one too.
                ZoCheck(nested->ToString(NestedIndent(level), &nestedText), nested);
                text += OLESTR("\n");
                text += ViewOfBstr(nestedText);
            } else {
                text += CZoVariant::ToString(entry.value);
            }
            text += OLESTR("\n");
        }
        *pStr = CComBSTR(OleStringView(text)).Detach();
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::SaveXML(BSTR* pStrXML)
{
    if (!pStrXML)
        return E_POINTER;
    ZO_METHOD(OLESTR("CLumoEnumProperty::SaveXML"), IID_ILumoEnumProperty)
    {
        ZO_RAISE(ZO_ERR_UNIMPLEMENTED);
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::LoadXML(BSTR /*strXML*/)
{
    ZO_METHOD(OLESTR("CLumoEnumProperty::LoadXML"), IID_ILumoEnumProperty)
    {
        ZO_RAISE(ZO_ERR_UNIMPLEMENTED);
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::get_Item(BSTR strName, BSTR strNamespace, VARIANT* pvarItem)
{
    if (!pvarItem)
        return E_POINTER;
    ZO_METHOD(OLESTR("CLumoEnumProperty::get_Item"), IID_ILumoEnumProperty)
    {
        // An out-parameter: overwritten, never cleared.
        VariantInit(pvarItem);
        // An absent key leaves the VT_EMPTY from VariantInit and is no error; a found value is
        // copied by VariantCopy, which for an object adds a reference, so caller and collection
        // share it.
        if (const PropertyEntry* entry = FindEntry(strName, strNamespace))
            ZoCheckPlatform(VariantCopy(pvarItem, &entry->value));
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::put_Item(BSTR strName, BSTR strNamespace, VARIANT newVal)
{
    ZO_METHOD(OLESTR("CLumoEnumProperty::put_Item"), IID_ILumoEnumProperty)
    {
        // put_Item and Add do the same: a present key gets its value replaced and is marked
        // changed.
        InsertOrReplace(newVal, strName, strNamespace);
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::get__NewEnum(IUnknown** ppUnk)
{
    if (!ppUnk)
        return E_POINTER;
    *ppUnk = nullptr;
    ZO_METHOD(OLESTR("CLumoEnumProperty::get__NewEnum"), IID_ILumoEnumProperty)
    {
        // The enumerator gets both this object's controlling unknown and its CLumoEnumHost side,
        // through which it reads the entries.
        const CComPtr<IUnknown> self(GetControllingUnknown());
        CComQIPtr<ILumoEnumVARIANT> enumerator(
            CZoCOMUtils::CreateObject(CLSID_LumoEnumVARIANT, OLESTR("LumoItemsLib::LumoEnumVARIANT"), CLSCTX_ALL));
        if (!enumerator)
            ZO_THROW_HR(E_POINTER);
        ZoCheck(enumerator->SetEnumHost(self, static_cast<CLumoEnumHost*>(this), 0), enumerator);
        CComQIPtr<IEnumVARIANT> result(enumerator);
        if (!result)
            ZO_THROW_HR(E_POINTER);
        *ppUnk = result.Detach();
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::Add(VARIANT vItem, BSTR strName, BSTR strNamespace)
{
    ZO_METHOD(OLESTR("CLumoEnumProperty::Add"), IID_ILumoEnumProperty)
    {
        InsertOrReplace(vItem, strName, strNamespace);
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::Remove(BSTR strName, BSTR strNamespace)
{
    ZO_METHOD(OLESTR("CLumoEnumProperty::Remove"), IID_ILumoEnumProperty)
    {
        // For an absent key, extract returns an empty node: nothing is removed and no error is
        // raised.
        const PropertyKey key(strName, strNamespace);
        // The cursor is dropped before the map changes, since its cached iterator may point at the
        // entry being removed.
        m_cursor.index = -1;
        // Taken out first and released afterwards: releasing a value may run foreign code
        // that calls back into this collection.
        const PropertyMap::node_type removed = m_properties.extract(key);
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::get_Count(LONG* plNumber)
{
    if (!plNumber)
        return E_POINTER;
    // Takes m_lock itself, with no ZO_METHOD frame around it.
    CZoLockHolder holder(&m_lock);
    *plNumber = static_cast<LONG>(m_properties.size());
    return S_OK;
}

STDMETHODIMP CLumoEnumProperty::Clear()
{
    ZO_METHOD(OLESTR("CLumoEnumProperty::Clear"), IID_ILumoEnumProperty)
    {
        m_cursor.index = -1;
        // As in Remove: the values are released once the collection is empty.
        PropertyMap removed;
        // removed takes every entry by swap and destroys them when it leaves scope, with
        // m_properties already empty.
        removed.swap(m_properties);
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::KeyExists(BSTR strName, BSTR strNamespace, VARIANT_BOOL* pbRetVal)
{
    if (!pbRetVal)
        return E_POINTER;
    ZO_METHOD(OLESTR("CLumoEnumProperty::KeyExists"), IID_ILumoEnumProperty)
    {
        // An entry holding VT_EMPTY counts as absent: after put_Item with an empty variant,
        // KeyExists is false while get_Count still counts the entry.
        const PropertyEntry* entry = FindEntry(strName, strNamespace);
        *pbRetVal = entry && entry->value.vt != VT_EMPTY ? VARIANT_TRUE : VARIANT_FALSE;
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::put_Changed(VARIANT_BOOL bNewVal)
{
    CZoLockHolder holder(&m_lock);
    // Sets one flag on every entry; keys and values stay as they are.
    for (auto& [key, entry] : m_properties)
        entry.changed = bNewVal != VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CLumoEnumProperty::IsPropertyChanged(BSTR strName, BSTR strNamespace, VARIANT_BOOL* pbRetVal)
{
    if (!pbRetVal)
        return E_POINTER;
    ZO_METHOD(OLESTR("CLumoEnumProperty::IsPropertyChanged"), IID_ILumoEnumProperty)
    {
        // An absent key reads as not changed.
        const PropertyEntry* entry = FindEntry(strName, strNamespace);
        *pbRetVal = entry && entry->changed ? VARIANT_TRUE : VARIANT_FALSE;
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::SetPropertyChanged(BSTR strName, BSTR strNamespace, VARIANT_BOOL bNewVal)
{
    ZO_METHOD(OLESTR("CLumoEnumProperty::SetPropertyChanged"), IID_ILumoEnumProperty)
    {
        PropertyEntry* entry = FindEntry(strName, strNamespace);
        // Unlike IsPropertyChanged, an absent key is an error here.
        if (!entry)
            ZO_RAISE(ZO_ERR_INVALID_PARAMETER);
        entry->changed = bNewVal != VARIANT_FALSE;
    }
    ZO_METHOD_END
}

STDMETHODIMP CLumoEnumProperty::VisitEntries(ILumoPropertyEntryVisitor* visitor)
{
    if (!visitor)
        return E_POINTER;
    CZoLockHolder holder(&m_lock);
    // Entries go to the visitor in key order, their values in place and not copied; the first
    // result other than S_OK, S_FALSE included, ends the walk and is returned.
    for (const auto& [key, entry] : m_properties) {
        const HRESULT hr =
            visitor->Visit(key.name, key.nameSpace, &entry.value, entry.changed ? VARIANT_TRUE : VARIANT_FALSE);
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

STDMETHODIMP CLumoEnumProperty::AddEntry(BSTR* name, BSTR* nameSpace, VARIANT* value, VARIANT_BOOL changed)
{
    if (!name || !nameSpace || !value)
        return E_POINTER;
    ZO_METHOD(OLESTR("CLumoEnumProperty::AddEntry"), IID_ILumoEnumProperty)
    {
        // InsertOrReplaceStored marks the entry changed, and the flag is then overwritten with the
        // one given, so an entry added with changed false stays unchanged.
        InsertOrReplaceStored(TakenAsStored(*value), PropertyKey(name, nameSpace)).changed = changed != VARIANT_FALSE;
    }
    ZO_METHOD_END
}

LONG CLumoEnumProperty::HostGetCount()
{
    CZoLockHolder holder(&m_lock);
    ZO_FUNCTION(OLESTR("CLumoEnumProperty::HostGetCount"))
    {
        return static_cast<LONG>(m_properties.size());
    }
    ZO_FUNCTION_END
}

bool CLumoEnumProperty::HostGetAt(LONG index, VARIANT* destination)
{
    CZoLockHolder holder(&m_lock);
    ZO_FUNCTION(OLESTR("CLumoEnumProperty::HostGetAt"))
    {
        // A negative index is an error; one at or past the end returns false, which ends the
        // enumeration.
        if (index < 0)
            ZO_RAISE(ZO_ERR_INVALID_PARAMETER);
        if (static_cast<ULONG>(index) >= m_properties.size())
            return false;
        // Stepping on from the cached position costs one increment; any other index walks from
        // begin, so reading 0, 1, 2 in order takes one step each, while jumping to 5 after 2 walks
        // five steps.
        if (m_cursor.index == -1 || index != m_cursor.index + 1)
            m_cursor.position = std::next(m_properties.begin(), index);
        else
            ++m_cursor.position;
        m_cursor.index = index;
        // Each call builds a new LumoProperty snapshot of the entry, and Detach moves it into
        // destination.
        CComVariant item = GetItemAsVariant(m_cursor.position);
        const HRESULT hr = item.Detach(destination);
        if (FAILED(hr))
            ZO_THROW_HR(hr);
        return true;
    }
    ZO_FUNCTION_END
}

void CLumoEnumProperty::InsertOrReplace(const VARIANT& value, BSTR name, BSTR nameSpace)
{
    // Copied before the map is touched, so that a failed copy leaves the collection as it was.
    InsertOrReplaceStored(StoredCopy(value), PropertyKey(name, nameSpace));
}

// try_emplace with a key already present returns that entry and leaves key unused; a new key
// placed just before the end hint takes amortized constant time, any other key a logarithmic
// search.
CLumoEnumProperty::PropertyEntry& CLumoEnumProperty::InsertOrReplaceStored(CComVariant stored, PropertyKey key)
{
    // Hinted at the end: a document's entries come in key order, each placed without a search.
    PropertyEntry& entry = m_properties.try_emplace(m_properties.end(), std::move(key))->second;
    // The old value goes out with stored, once the entry is whole again.
    entry.value.Swap(stored);
    // Every insert or replace marks the entry changed and drops the cursor, since a new node may
    // fall before the cached position and shift the indexes after it.
    entry.changed = true;
    m_cursor.index = -1;
    return entry;
}

CLumoEnumProperty::PropertyEntry* CLumoEnumProperty::FindEntry(BSTR name, BSTR nameSpace)
{
    // Each lookup builds a key, copying both strings.
    const auto found = m_properties.find(PropertyKey(name, nameSpace));
    return found != m_properties.end() ? &found->second : nullptr;
}

CComVariant CLumoEnumProperty::GetItemAsVariant(PropertyMap::const_iterator entry)
{
    ZO_FUNCTION(OLESTR("CLumoEnumProperty::GetItemAsVariant"))
    {
        CComQIPtr<ILumoProperty> property(
            m_classFactory.CreateObject(CLSID_LumoProperty, OLESTR("LumoItemsLib::LumoProperty")));
        if (!property)
            ZO_THROW_HR(E_POINTER);
        // Changed last: put Name and put Namespace set the property's own flag.
        ZoCheck(property->put_Name(entry->first.name), property);
        ZoCheck(property->put_Namespace(entry->first.nameSpace), property);
        ZoCheck(property->put_Value(entry->second.value), property);
        ZoCheck(property->put_Changed(entry->second.changed ? VARIANT_TRUE : VARIANT_FALSE), property);
        // The variant holds the property as IDispatch with a reference of its own; the CComQIPtr
        // releases its reference on return.
        return CComVariant(static_cast<IDispatch*>(property.p));
    }
    ZO_FUNCTION_END
}
