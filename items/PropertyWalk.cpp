/*
 * Walks and fills property collections by one of two paths, chosen by whether the collection
 * answers ILumoPropertyEntries. When it does, ForEachProperty hands a CEntryVisitor to
 * VisitEntries and CPropertyAdder calls AddEntry. Otherwise the walk reads the count and steps the
 * collection's IEnumVARIANT one element at a time, and the adder calls Add and then
 * SetPropertyChanged. An exception from the caller's visit is held by the visitor and rethrown
 * only after VisitEntries has returned.
 */
#include "PropertyWalk.h"

#include <exception>

#include "ComBSTR.h"
#include "ComPtr.h"
#include "ComVariant.h"
#include "LumoItem.h"
#include "ZoCOMUtilities.h"
#include "ZoCheck.h"
#include "ZoFrame.h"
#include "ZoVariant.h"

// The walk serves the item's methods, and its errors carry the item's source name.
ZO_SOURCE_FILE_IS(CLumoItem::kSourceFile)

namespace {

// Runs the visit inside the collection's walk, and keeps what it throws to be raised once
// the walk has ended and the collection's lock is free.
class CEntryVisitor final : public ILumoPropertyEntryVisitor {
public:
    explicit CEntryVisitor(const std::function<bool(const PropertyEntryView&)>& visit) : m_visit(visit) {}

    HRESULT STDMETHODCALLTYPE Visit(BSTR name, BSTR nameSpace, const VARIANT* value, VARIANT_BOOL changed) override
    {
        try {
            // A false from the visit becomes S_FALSE, which ends the walk without failing, since
            // FAILED(S_FALSE) is false in ForEachProperty. Any nonzero VARIANT_BOOL counts as
            // changed here.
            return m_visit(PropertyEntryView{name, nameSpace, *value, changed != VARIANT_FALSE}) ? S_OK : S_FALSE;
        } catch (...) {
            // The exception must not cross the COM call. E_ABORT ends the walk, and
            // RaiseWhatWasThrown later rethrows what was kept.
            m_thrown = std::current_exception();
            return E_ABORT;
        }
    }

    void RaiseWhatWasThrown() const
    {
        if (m_thrown)
            std::rethrow_exception(m_thrown);
    }

private:
    // Only a reference, so the visitor must not outlive the function; ForEachProperty keeps it a
    // local.
    const std::function<bool(const PropertyEntryView&)>& m_visit;
    std::exception_ptr m_thrown;
};

void ForEachThroughEnumerator(ILumoEnumProperty* properties,
                              const std::function<bool(const PropertyEntryView&)>& visit,
                              const OLECHAR* zoFunctionName)
{
    LONG count = 0;
    ZoCheck(properties->get_Count(&count), properties);
    CComPtr<IUnknown> unknown;
    ZoCheck(properties->get__NewEnum(&unknown), properties);
    CComPtr<IEnumVARIANT> enumerator = ZoQueryIfAnswers<IEnumVARIANT>(unknown);
    if (!enumerator)
        ZO_THROW_HR(E_POINTER);
    // Reset starts the enumerator at its first element, whatever position _NewEnum left it in.
    ZoCheck(enumerator->Reset(), enumerator);
    // Exactly count elements are taken, using the count read before the enumerator was made; a
    // count of zero or less visits nothing.
    for (LONG i = 0; i < count; ++i) {
        CComVariant element;
        ZoCheck(enumerator->Next(1, &element, nullptr), enumerator);
        CComPtr<ILumoProperty> property;
        // An element that is not an object, or an object that is not a property, leaves property
        // null and raises E_POINTER.
        if (CZoVariant::IsObject(element))
            property = ZoQueryIfAnswers<ILumoProperty>(element.punkVal);
        if (!property)
            ZO_THROW_HR(E_POINTER);
        CComBSTR name, nameSpace;
        CComVariant value;
        VARIANT_BOOL changed = VARIANT_FALSE;
        ZoCheck(property->get_Name(&name), property);
        ZoCheck(property->get_Namespace(&nameSpace), property);
        ZoCheck(property->get_Value(&value), property);
        ZoCheck(property->get_Changed(&changed), property);
        // On this path only VARIANT_TRUE counts as changed. A false return ends the walk early,
        // with no error.
        if (!visit(PropertyEntryView{name, nameSpace, value, changed == VARIANT_TRUE}))
            return;
    }
}

}  // namespace

void ForEachProperty(ILumoEnumProperty* properties, const std::function<bool(const PropertyEntryView&)>& visit,
                     const OLECHAR* zoFunctionName)
{
    // A collection of this module takes the in-place path; any other is read through its
    // enumerator.
    const CComPtr<ILumoPropertyEntries> entries = ZoQueryIfAnswers<ILumoPropertyEntries>(properties);
    if (!entries) {
        ForEachThroughEnumerator(properties, visit, zoFunctionName);
        return;
    }
    CEntryVisitor visitor(visit);
    const HRESULT hr = entries->VisitEntries(&visitor);
    // This is raised before the status is checked, so the visit's own exception reaches the caller
    // rather than E_ABORT.
    visitor.RaiseWhatWasThrown();
    if (FAILED(hr))
        ZO_THROW_HR(hr);
}

CPropertyAdder::CPropertyAdder(ILumoEnumProperty* properties)
    : m_properties(properties)
    , m_entries(ZoQueryIfAnswers<ILumoPropertyEntries>(properties))
{
}

void CPropertyAdder::Add(CComBSTR& name, CComBSTR& nameSpace, CComVariant& value, std::optional<bool> changed)
{
    if (m_entries) {
        // On this path a missing flag is written as true. The strings and the value are taken,
        // leaving the caller's null and empty.
        ZoCheck(m_entries->AddEntry(&name.m_str, &nameSpace.m_str, &value,
                                    changed.value_or(true) ? VARIANT_TRUE : VARIANT_FALSE),
                m_entries);
        return;
    }
    ZoCheck(m_properties->Add(value, name, nameSpace), m_properties);
    // With no flag given, the flag stays as Add left it.
    if (changed)
        ZoCheck(m_properties->SetPropertyChanged(name, nameSpace, *changed ? VARIANT_TRUE : VARIANT_FALSE),
                m_properties);
}
