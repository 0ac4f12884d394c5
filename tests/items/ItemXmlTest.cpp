// The item and collection documents: the exact texts written, loading them back, the readers'
// errors and the state they leave, nesting, and documents that must not harm the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "ItemsTestSupport.h"
#include "ZoException.h"
#include "ZoCheck.h"
#include "ZoFormat.h"
#include "ZoVariant.h"
#include "ZoTestSupport.h"

namespace {

using ItemXmlTest = ComponentTest;

// The namespace SetProperty and ValueOf use when none is passed, and the one every property of
// kContactXml carries; a test that needs another passes it, as WriterErrorsNameTheProperty does
// with urn:n.
const OLECHAR kExample[] = OLESTR("urn:example");

// Makes the item class through its program id; NewContact, NestedItems and most tests get their
// items here.
CComPtr<ILumoItem> NewItem()
{
    return CreateByProgId<ILumoItem>(OLESTR("LumoItems.LumoItem"));
}

// Makes the collection class the same way; members are then added with a key or with
// MissingArgument() for none.
CComPtr<ILumoEnum> NewEnum()
{
    return CreateByProgId<ILumoEnum>(OLESTR("LumoItems.LumoEnum"));
}

// EXPECT_EQ rather than ASSERT_EQ, since gtest's fatal assertions can only return from a function
// returning void; a failed call is recorded and the pointer is returned as the call left it.
CComPtr<ILumoEnumProperty> PropertiesOf(ILumoItem* item)
{
    CComPtr<ILumoEnumProperty> properties;
    EXPECT_EQ(item->get_Properties(&properties), S_OK);
    return properties;
}

// Add alone leaves a property marked changed, as the Flag property in
// EmptyAndNullValuesAreLeftOutAndNullNamesWrittenEmpty shows, so the flag is set in a second call
// to get the value wanted. An ASSERT_EQ failing here returns from this helper only, and the
// calling test goes on.
void SetProperty(ILumoItem* item, const OLECHAR* name, const VARIANT& value, bool changed,
                 const OLECHAR* nameSpace = kExample)
{
    CComPtr<ILumoEnumProperty> properties = PropertiesOf(item);
    ASSERT_EQ(properties->Add(value, CComBSTR(name), CComBSTR(nameSpace)), S_OK);
    ASSERT_EQ(properties->SetPropertyChanged(CComBSTR(name), CComBSTR(nameSpace), changed ? VARIANT_TRUE : VARIANT_FALSE),
              S_OK);
}

// Reads one property through a fresh Properties collection; the variant is VT_EMPTY before the
// call.
CComVariant ValueOf(ILumoItem* item, const OLECHAR* name, const OLECHAR* nameSpace = kExample)
{
    CComVariant value;
    EXPECT_EQ(PropertiesOf(item)->get_Item(CComBSTR(name), CComBSTR(nameSpace), &value), S_OK);
    return value;
}

// Starts at -1 so that a failed get_Count that leaves the output alone shows as a count no
// collection can have.
LONG CountOf(ILumoEnumProperty* properties)
{
    LONG count = -1;
    EXPECT_EQ(properties->get_Count(&count), S_OK);
    return count;
}

// When the save fails, the expectation's message prints the description taken from
// TakeThreadErrorObject.
OleString SavedText(ILumoItemBase* object)
{
    CComBSTR xml;
    EXPECT_EQ(object->SaveXML(&xml), S_OK) << ZoOleToAnsi(TakeThreadErrorObject().description);
    return OleString(ViewOfBstr(xml));
}

// Returns the HRESULT unchecked so that tests can compare it with S_OK or E_ZO_EXCEPTION.
HRESULT Load(ILumoItemBase* object, const OleString& xml)
{
    return object->LoadXML(CComBSTR(OleStringView(xml)));
}

// ToString with no argument gives a text of the whole object; tests compare it before and after a
// load to tell whether the load changed the object.
OleString TextOf(ILumoItemBase* object)
{
    CComBSTR text;
    EXPECT_EQ(object->ToString(MissingArgument(), &text), S_OK);
    return OleString(ViewOfBstr(text));
}

// put_GUID accepts any text, such as "kept" or "not a guid"; the braced canonical form appears in
// saved documents and in what LoadXML reads from them.
OleString GuidOf(ILumoItem* item)
{
    CComBSTR guid;
    EXPECT_EQ(item->get_GUID(&guid), S_OK);
    return OleString(ViewOfBstr(guid));
}

// Counts every detail of that name, repeats included, where DetailOf gives a single value; the
// nesting tests use it to check that the input detail is attached once, however many readers an
// error passes through.
size_t CountOfDetail(const EntryView& entry, const OLECHAR* name)
{
    size_t count = 0;
    for (const auto& detail : entry.details)
        count += detail.first == name ? 1 : 0;
    return count;
}

// The exact text NewContact saves, without the trailing line end. Properties come out as Address,
// Age, Name, not in the order NewContact adds them (Name, Age, Address). A property holding an
// object has no type attribute and holds the object's element instead, and the nested item carries
// no guid attribute.
const OleString kContactXml = OLESTR(
    "<item progid=\"LumoItemsLib::LumoItem\" guid=\"{5A1B2C3D-0000-4000-8000-00000000002A}\" itemtype=\"Contact\">"
    "<property name=\"Address\" namespace=\"urn:example\" changed=\"0\">"
    "<item progid=\"LumoItemsLib::LumoItem\" itemtype=\"PostalAddress\">"
    "<property name=\"City\" namespace=\"urn:example\" changed=\"1\" type=\"string\">Lakeside</property></item>"
    "</property>"
    "<property name=\"Age\" namespace=\"urn:example\" changed=\"1\" type=\"integer\">42</property>"
    "<property name=\"Name\" namespace=\"urn:example\" changed=\"0\" type=\"string\">Anna</property></item>");

// Builds the object kContactXml describes. The identifier is given in lower case without braces,
// and the save writes it braced and in upper case.
CComPtr<ILumoItem> NewContact()
{
    CComPtr<ILumoItem> address = NewItem();
    EXPECT_EQ(address->put_SchemaType(CComBSTR(OLESTR("PostalAddress"))), S_OK);
    SetProperty(address, OLESTR("City"), CComVariant(OLESTR("Lakeside")), true);

    CComPtr<ILumoItem> contact = NewItem();
    EXPECT_EQ(contact->put_GUID(CComBSTR(OLESTR("5a1b2c3d-0000-4000-8000-00000000002a"))), S_OK);
    EXPECT_EQ(contact->put_SchemaType(CComBSTR(OLESTR("Contact"))), S_OK);
    SetProperty(contact, OLESTR("Name"), CComVariant(OLESTR("Anna")), false);
    SetProperty(contact, OLESTR("Age"), CComVariant(LONG(42)), true);
    // The nested item is stored as an IUnknown, which the writer turns into a child item element
    // of the property.
    SetProperty(contact, OLESTR("Address"), CComVariant(static_cast<IUnknown*>(address.p)), false);
    return contact;
}

TEST_F(ItemXmlTest, TheExampleItemIsWrittenTextForTextAndReadsBack)
{
    CComPtr<ILumoItem> contact = NewContact();
    // SaveXML ends the document with a CR LF pair; Load below takes the text without it.
    EXPECT_EQ(SavedText(contact), kContactXml + OLESTR("\r\n"));

    CComPtr<ILumoItem> loaded = NewItem();
    ASSERT_EQ(Load(loaded, kContactXml), S_OK);
    EXPECT_EQ(GuidOf(loaded), OLESTR("{5A1B2C3D-0000-4000-8000-00000000002A}"));
    // GuidOf(loaded) gives the braced upper-case text read from the document, while contact still
    // holds the lower-case form it was given; setting it the same way makes the two ToString texts
    // comparable.
    ASSERT_EQ(contact->put_GUID(CComBSTR(OLESTR("{5A1B2C3D-0000-4000-8000-00000000002A}"))), S_OK);
    EXPECT_EQ(TextOf(loaded), TextOf(contact));
    EXPECT_EQ(SavedText(loaded), kContactXml + OLESTR("\r\n")) << "same properties, flags, order and nesting";
    const CComVariant address = ValueOf(loaded, OLESTR("Address"));
    // The nested item comes back as an object, and the 42 of Age as a 32-bit integer.
    EXPECT_EQ(address.vt, VT_UNKNOWN);
    EXPECT_EQ(ValueOf(loaded, OLESTR("Age")).vt, VT_I4);
}

TEST_F(ItemXmlTest, TheExampleCollectionIsWrittenTextForTextAndReadsBackWithoutKeys)
{
    CComPtr<ILumoEnum> collection = NewEnum();
    // The key "anna" stays in the collection but is never written, so the document holds no trace
    // of it.
    ASSERT_EQ(collection->Add(CComVariant(static_cast<IUnknown*>(NewContact().p)), CComVariant(OLESTR("anna"))), S_OK);
    // An item with no identifier, type or property is written as an empty element.
    ASSERT_EQ(collection->Add(CComVariant(static_cast<IUnknown*>(NewItem().p)), MissingArgument()), S_OK);
    const OleString expected = OLESTR("<enum progid=\"LumoItemsLib::LumoEnum\">") + kContactXml +
                               OLESTR("<item progid=\"LumoItemsLib::LumoItem\"/></enum>");
    EXPECT_EQ(SavedText(collection), expected + OLESTR("\r\n"));

    CComPtr<ILumoEnum> loaded = NewEnum();
    ASSERT_EQ(Load(loaded, expected), S_OK);
    LONG count = 0;
    ASSERT_EQ(loaded->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    CComVariant key;
    ASSERT_EQ(loaded->get_Key(0, &key), S_OK);
    // Members read from a document have no key, and get_Key answers VT_ERROR for them.
    EXPECT_EQ(key.vt, VT_ERROR) << "loaded without keys";
    EXPECT_EQ(SavedText(loaded), expected + OLESTR("\r\n"));
}

TEST_F(ItemXmlTest, GuidAttributeIsTheCanonicalFormOfAValidGuidOnly)
{
    struct Case {
        const OLECHAR* stored;
        const OLECHAR* written;  // nullptr: no attribute
    };
    // Both spellings of the same identifier give one canonical text; the last three cases leave
    // the attribute out.
    const Case cases[] = {
        {OLESTR("5a1b2c3d-0000-4000-8000-00000000002a"), OLESTR("{5A1B2C3D-0000-4000-8000-00000000002A}")},
        {OLESTR("{5a1b2c3d-0000-4000-8000-00000000002a}"), OLESTR("{5A1B2C3D-0000-4000-8000-00000000002A}")},
        {OLESTR("00000000-0000-0000-0000-000000000000"), nullptr},
        {OLESTR(""), nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CComPtr<ILumoItem> item = NewItem();
        // CComBSTR of nullptr holds a null BSTR, so the last case passes no text at all.
        ASSERT_EQ(item->put_GUID(CComBSTR(c.stored)), S_OK);
        const OleString expected = c.written ? OleString(OLESTR("<item progid=\"LumoItemsLib::LumoItem\" guid=\"")) +
                                                   c.written + OLESTR("\"/>\r\n")
                                             : OleString(OLESTR("<item progid=\"LumoItemsLib::LumoItem\"/>\r\n"));
        // The message names the failing case, with "null" for the null BSTR case.
        EXPECT_EQ(SavedText(item), expected) << ZoOleToAnsi(c.stored ? c.stored : OLESTR("null"));
    }

    CComPtr<ILumoItem> item = NewItem();
    // Any text is accepted when set; the save is where a text that is no identifier fails.
    ASSERT_EQ(item->put_GUID(CComBSTR(OLESTR("not a guid"))), S_OK);
    CComBSTR xml;
    EXPECT_EQ(item->SaveXML(&xml), E_ZO_EXCEPTION);
    // The failed save leaves no output string behind, and raises an entry with a code.
    EXPECT_EQ(xml.m_str, nullptr);
    EXPECT_FALSE(FirstErrorEntry().code.empty());
}

TEST_F(ItemXmlTest, AbsentAttributesLeaveIdentifierAndTypeAndLoadingReplacesEveryProperty)
{
    // Identifier, type and one property are set first so that the load's effect on each can be
    // seen.
    CComPtr<ILumoItem> item = NewItem();
    ASSERT_EQ(item->put_GUID(CComBSTR(OLESTR("kept"))), S_OK);
    ASSERT_EQ(item->put_SchemaType(CComBSTR(OLESTR("Kept"))), S_OK);
    SetProperty(item, OLESTR("Old"), CComVariant(LONG(1)), false);
    // This document has neither a guid nor an itemtype attribute, and holds one property New in
    // the empty namespace.
    ASSERT_EQ(Load(item, OLESTR("<item progid=\"LumoItemsLib::LumoItem\">"
                                "<property name=\"New\" namespace=\"\" type=\"string\">x</property></item>")),
              S_OK);
    // Identifier and type stay as they were, "kept" although it is no valid identifier, while the
    // properties are replaced: Old is gone and New is the only one left.
    EXPECT_EQ(GuidOf(item), OLESTR("kept"));
    CComBSTR schemaType;
    ASSERT_EQ(item->get_SchemaType(&schemaType), S_OK);
    EXPECT_EQ(OleString(ViewOfBstr(schemaType)), OLESTR("Kept"));
    CComPtr<ILumoEnumProperty> properties = PropertiesOf(item);
    EXPECT_EQ(CountOf(properties), 1);
    VARIANT_BOOL exists = VARIANT_TRUE;
    ASSERT_EQ(properties->KeyExists(CComBSTR(OLESTR("Old")), CComBSTR(kExample), &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE);
}

TEST_F(ItemXmlTest, ChangedAttributeSetsTheFlagOnlyForALeadingOne)
{
    struct Case {
        const OLECHAR* attribute;  // the whole attribute, or empty for none
        VARIANT_BOOL changed;
    };
    // With no attribute the property is marked changed; 0, false and an empty value clear the
    // flag; 1 and 10 set it, so a leading 1 decides, not the whole value.
    const Case cases[] = {
        {OLESTR(""), VARIANT_TRUE},
        {OLESTR(" changed=\"0\""), VARIANT_FALSE},
        {OLESTR(" changed=\"false\""), VARIANT_FALSE},
        {OLESTR(" changed=\"\""), VARIANT_FALSE},
        {OLESTR(" changed=\"1\""), VARIANT_TRUE},
        {OLESTR(" changed=\"10\""), VARIANT_TRUE},
    };
    for (const Case& c : cases) {
        CComPtr<ILumoItem> item = NewItem();
        // The documents differ only in c.attribute, put between the namespace and type attributes.
        ASSERT_EQ(Load(item, OleString(OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><property name=\"A\" "
                                              "namespace=\"n\"")) +
                                 c.attribute + OLESTR(" type=\"string\">x</property></item>")),
                  S_OK);
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that leaves the output alone
        // cannot pass.
        VARIANT_BOOL changed = 7;
        ASSERT_EQ(PropertiesOf(item)->IsPropertyChanged(CComBSTR(OLESTR("A")), CComBSTR(OLESTR("n")), &changed), S_OK);
        EXPECT_EQ(changed, c.changed) << ZoOleToAnsi(c.attribute);
    }
}

TEST_F(ItemXmlTest, EmptyAndNullValuesAreLeftOutAndNullNamesWrittenEmpty)
{
    CComPtr<ILumoItem> item = NewItem();
    // CComVariant() is VT_EMPTY; neither it nor the VT_NULL value below appears in the document,
    // though both are marked changed.
    SetProperty(item, OLESTR("Empty"), CComVariant(), true);
    CComVariant null;
    null.vt = VT_NULL;
    SetProperty(item, OLESTR("Null"), null, true);
    CComPtr<ILumoEnumProperty> properties = PropertiesOf(item);
    // CComBSTR() passes a null BSTR as the namespace, written as namespace=""; Add alone marks the
    // property changed, hence changed="1".
    ASSERT_EQ(properties->Add(CComVariant(true), CComBSTR(OLESTR("Flag")), CComBSTR()), S_OK);
    EXPECT_EQ(SavedText(item), OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><property name=\"Flag\" namespace=\"\" "
                                      "changed=\"1\" type=\"boolean\">true</property></item>\r\n"));
}

// 100 bytes: 0, 7, 14 and on, modulo 256.
CComVariant HundredBytes()
{
    // The BYTE cast wraps: i = 37 gives 259, stored as 3.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 100);
    EXPECT_TRUE(bytes);
    for (LONG i = 0; i < 100; ++i) {
        BYTE value = static_cast<BYTE>(i * 7);
        EXPECT_EQ(SafeArrayPutElement(bytes, &i, &value), S_OK);
    }
    CComVariant binary;
    // The array is set straight into the variant, which then owns it; no copy is made here.
    binary.vt = VT_ARRAY | VT_UI1;
    binary.parray = bytes;
    return binary;
}

// "a b" and "c".
CComVariant TwoStrings()
{
    // SafeArrayPutElement stores its own copy of a BSTR, so each piece may free its string when
    // its pass ends. "a b" holds a space, so the list text "a b,c" shows that the comma alone
    // parts the members.
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
    for (LONG i = 0; i < 2; ++i) {
        CComBSTR piece(i == 0 ? OLESTR("a b") : OLESTR("c"));
        EXPECT_EQ(SafeArrayPutElement(strings, &i, piece.m_str), S_OK);
    }
    CComVariant stringList;
    stringList.vt = VT_ARRAY | VT_BSTR;
    stringList.parray = strings;
    return stringList;
}

// The smallest 32-bit integer, 1000 and 2000.
CComVariant ThreeIntegers()
{
    SAFEARRAY* integers = SafeArrayCreateVector(VT_I4, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        // Written as -2147483647L - 1 so the expression stays a 32-bit long; 2147483648 itself
        // does not fit one.
        LONG value = i == 0 ? -2147483647L - 1 : i * 1000;
        EXPECT_EQ(SafeArrayPutElement(integers, &i, &value), S_OK);
    }
    CComVariant integerList;
    integerList.vt = VT_ARRAY | VT_I4;
    integerList.parray = integers;
    return integerList;
}

// Holds the control character 0x01, which XML 1.0 text cannot carry; kRoundTrips expects it
// written as an underscore, with the spaces and tab around it kept.
const OLECHAR kControlText[] = {' ', 'a', 0x01, 'b', '\t', ' ', 0};

// A value of each XML Schema type as a property, the type it reads back as, and the text
// the library writes for it.
struct RoundTrip {
    // The property's name, also printed in the failure messages.
    const OLECHAR* name;
    // A function, so each use builds a fresh variant and the arrays are made anew for each use.
    CComVariant (*value)();
    // The type after loading, which may differ from the one stored: a short comes back as VT_I4.
    VARTYPE loadedType;
    // The type name ToXSDString reports, the same as the type attribute.
    const OLECHAR* xsdType;
    // The exact text ToXSDString gives for the loaded value.
    const OLECHAR* xsdText;
};

// By these cases integers read back as VT_I4 while they fit 32 bits (-7 and both limits), as VT_I8
// above that up to the largest signed 64-bit value, and as VT_UI8 beyond it, all typed integer.
// The double 0.125 is written with 15 decimals.
const RoundTrip kRoundTrips[] = {
    {OLESTR("Short"), [] { return CComVariant(static_cast<short>(-7)); }, VT_I4, OLESTR("integer"), OLESTR("-7")},
    {OLESTR("MaxI4"), [] { return CComVariant(LONG(2147483647)); }, VT_I4, OLESTR("integer"), OLESTR("2147483647")},
    {OLESTR("MinI4"), [] { return CComVariant(LONG(-2147483647 - 1)); }, VT_I4, OLESTR("integer"),
     OLESTR("-2147483648")},
    {OLESTR("AboveI4"), [] { return CComVariant(2147483648LL); }, VT_I8, OLESTR("integer"), OLESTR("2147483648")},
    {OLESTR("MaxI8"), [] { return CComVariant(9223372036854775807LL); }, VT_I8, OLESTR("integer"),
     OLESTR("9223372036854775807")},
    {OLESTR("MaxUI8"), [] { return CComVariant(ULONGLONG(~0ULL)); }, VT_UI8, OLESTR("integer"),
     OLESTR("18446744073709551615")},
    {OLESTR("Decimal"), [] { return CComVariant(0.125); }, VT_R8, OLESTR("decimal"), OLESTR("0.125000000000000")},
    {OLESTR("True"), [] { return CComVariant(true); }, VT_BOOL, OLESTR("boolean"), OLESTR("true")},
    {OLESTR("False"), [] { return CComVariant(false); }, VT_BOOL, OLESTR("boolean"), OLESTR("false")},
    // 15 March 2023, noon.
    {OLESTR("Date"), [] { return CComVariant(45000.5, VT_DATE); }, VT_DATE, OLESTR("dateTime"),
     OLESTR("2023-03-15T12:00:00Z")},
    {OLESTR("Spaces"), [] { return CComVariant(OLESTR("  both ends \r\n")); }, VT_BSTR, OLESTR("string"),
     OLESTR("  both ends \r\n")},
    {OLESTR("Markup"), [] { return CComVariant(OLESTR("<a href=\"x\">&amp;</a>")); }, VT_BSTR, OLESTR("string"),
     OLESTR("<a href=\"x\">&amp;</a>")},
    {OLESTR("Control"), [] { return CComVariant(kControlText); }, VT_BSTR, OLESTR("string"), OLESTR(" a_b\t ")},
    {OLESTR("Empty"), [] { return CComVariant(OLESTR("")); }, VT_BSTR, OLESTR("string"), OLESTR("")},
    {OLESTR("Binary"), HundredBytes, VT_ARRAY | VT_UI1, OLESTR("base64binary"),
     OLESTR("AAcOFRwjKjE4P0ZNVFtiaXB3foWMk5qhqK+2vcTL0tng5+71/AMKERgfJi00O0JJUFdeZWxzeoGIj5adpKuyucDHztXc4+rx+P8GDRQb"
            "IikwNz5FTFNaYWhvdn2Ei5KZoKeutQ==")},
    {OLESTR("Strings"), TwoStrings, VT_ARRAY | VT_BSTR, OLESTR("stringlist"), OLESTR("a b,c")},
    {OLESTR("Integers"), ThreeIntegers, VT_ARRAY | VT_I4, OLESTR("integerlist"), OLESTR("-2147483648,1000,2000")},
};

// Each XML Schema type through a save and a load, as the conversions rebuild it.
TEST_F(ItemXmlTest, EveryValueTypeRoundTrips)
{
    // All values go on one item, so one save and one load check them together; each failure
    // message names the property.
    CComPtr<ILumoItem> item = NewItem();
    for (const RoundTrip& c : kRoundTrips)
        SetProperty(item, c.name, c.value(), false);
    const OleString xml = SavedText(item);
    CComPtr<ILumoItem> loaded = NewItem();
    ASSERT_EQ(Load(loaded, xml), S_OK);
    for (const RoundTrip& c : kRoundTrips) {
        const CComVariant value = ValueOf(loaded, c.name);
        EXPECT_EQ(value.vt, c.loadedType) << ZoOleToAnsi(c.name);
        OleString type;
        // ToXSDString gives the text and sets type through its second argument.
        EXPECT_EQ(CZoVariant::ToXSDString(value, type), c.xsdText) << ZoOleToAnsi(c.name);
        EXPECT_EQ(type, c.xsdType) << ZoOleToAnsi(c.name);
    }
    // Saving the loaded item gives the same document, so the loaded values write back unchanged.
    EXPECT_EQ(SavedText(loaded), xml);
}

TEST_F(ItemXmlTest, CollectionInsideAnItemInsideACollection)
{
    // Builds outer collection, holder item, Members property, collection, inner item and Leaf, so
    // that a collection stands inside an item's property inside a collection.
    CComPtr<ILumoItem> inner = NewItem();
    SetProperty(inner, OLESTR("Leaf"), CComVariant(OLESTR("deep")), true);
    CComPtr<ILumoEnum> members = NewEnum();
    ASSERT_EQ(members->Add(CComVariant(static_cast<IUnknown*>(inner.p)), CComVariant(OLESTR("k"))), S_OK);
    CComPtr<ILumoItem> holder = NewItem();
    SetProperty(holder, OLESTR("Members"), CComVariant(static_cast<IUnknown*>(members.p)), false);
    CComPtr<ILumoEnum> outer = NewEnum();
    ASSERT_EQ(outer->Add(CComVariant(static_cast<IUnknown*>(holder.p)), MissingArgument()), S_OK);

    const OleString xml = SavedText(outer);
    // The key "k" is not written, as with a top-level collection, and the property holding the
    // collection has no type attribute.
    EXPECT_EQ(xml, OLESTR("<enum progid=\"LumoItemsLib::LumoEnum\"><item progid=\"LumoItemsLib::LumoItem\">"
                          "<property name=\"Members\" namespace=\"urn:example\" changed=\"0\">"
                          "<enum progid=\"LumoItemsLib::LumoEnum\"><item progid=\"LumoItemsLib::LumoItem\">"
                          "<property name=\"Leaf\" namespace=\"urn:example\" changed=\"1\" type=\"string\">deep"
                          "</property></item></enum></property></item></enum>\r\n"));
    CComPtr<ILumoEnum> loaded = NewEnum();
    ASSERT_EQ(Load(loaded, xml), S_OK);
    EXPECT_EQ(SavedText(loaded), xml);
    CComVariant first;
    // Members are read by a zero-based index passed as a variant.
    ASSERT_EQ(loaded->get_Item(CComVariant(LONG(0)), &first), S_OK);
    CComPtr<ILumoItem> loadedHolder;
    ASSERT_EQ(first.punkVal->QueryInterface(IID_ILumoItem, reinterpret_cast<void**>(&loadedHolder)), S_OK);
    const CComVariant nested = ValueOf(loadedHolder, OLESTR("Members"));
    ASSERT_EQ(nested.vt, VT_UNKNOWN);
    CComPtr<ILumoEnum> loadedMembers;
    // The nested property comes back as a collection, not only as some object.
    EXPECT_EQ(nested.punkVal->QueryInterface(IID_ILumoEnum, reinterpret_cast<void**>(&loadedMembers)), S_OK);
}

// A document the reader refuses: the code it raises, a detail it carries, and whether the
// item is left as it was (failures before the identifier and type are read).
TEST_F(ItemXmlTest, ItemReaderErrors)
{
    // Cases built on head reach the root's itemtype New before they fail, so the item no longer
    // matches its earlier text.
    const OLECHAR* const head = OLESTR("<item progid=\"LumoItemsLib::LumoItem\" itemtype=\"New\">");
    struct Case {
        const char* what;
        OleString xml;
        const OLECHAR* code;
        const OLECHAR* detailName;
        const OLECHAR* detailValue;
        bool unchanged;
    };
    // The progid is matched with its case; a collection's root, a progid in other case and a
    // missing progid fail before anything is read, while the property cases fail once loading has
    // begun. An unknown type is named in XSDType, an unknown nested progid in progid.
    const Case cases[] = {
        {"not XML", OLESTR("<item"), OLESTR("2003"), nullptr, nullptr, true},
        {"empty text", OLESTR(""), OLESTR("2003"), nullptr, nullptr, true},
        {"a collection's root", OLESTR("<enum progid=\"LumoItemsLib::LumoEnum\"/>"), OLESTR("-2147467261"), nullptr,
         nullptr, true},
        {"progid in other case", OLESTR("<item progid=\"lumoitemslib::lumoitem\"/>"), OLESTR("53003"), nullptr,
         nullptr, true},
        {"no progid", OLESTR("<item/>"), OLESTR("53003"), nullptr, nullptr, true},
        {"no name", OleString(head) + OLESTR("<property namespace=\"\" type=\"string\">x</property></item>"),
         OLESTR("2003"), nullptr, nullptr, false},
        {"no namespace", OleString(head) + OLESTR("<property name=\"a\" type=\"string\">x</property></item>"),
         OLESTR("2003"), nullptr, nullptr, false},
        {"no type", OleString(head) + OLESTR("<property name=\"a\" namespace=\"\">x</property></item>"), OLESTR("2003"),
         nullptr, nullptr, false},
        {"unknown type", OleString(head) + OLESTR("<property name=\"a\" namespace=\"\" type=\"float\">1</property></item>"),
         OLESTR("2018"), OLESTR("XSDType"), OLESTR("float"), false},
        {"unknown nested progid",
         OleString(head) + OLESTR("<property name=\"a\" namespace=\"\"><x progid=\"Other.Thing\"/></property></item>"),
         OLESTR("53004"), OLESTR("progid"), OLESTR("Other.Thing"), false},
    };
    for (const Case& c : cases) {
        CComPtr<ILumoItem> item = NewItem();
        // Type Old and property Old give a known state whose text shows any change a failed load
        // makes.
        ASSERT_EQ(item->put_SchemaType(CComBSTR(OLESTR("Old"))), S_OK);
        SetProperty(item, OLESTR("Old"), CComVariant(LONG(1)), false);
        const OleString before = TextOf(item);
        EXPECT_EQ(Load(item, c.xml), E_ZO_EXCEPTION) << c.what;
        const EntryView raised = FirstErrorEntry();
        EXPECT_EQ(raised.code, c.code) << c.what;
        // The ItemXML detail holds the whole input text in every case, the empty one included.
        EXPECT_EQ(DetailOf(raised, OLESTR("ItemXML")), c.xml) << c.what;
        if (c.detailName) {
            EXPECT_EQ(DetailOf(raised, c.detailName), c.detailValue) << c.what;
        }
        if (c.unchanged) {
            EXPECT_EQ(TextOf(item), before) << c.what;
        } else {
            EXPECT_NE(TextOf(item), before) << c.what << ": loading had begun";
        }
    }
}

// The inner property b has no type attribute and holds text, so it fails with 2003 as in
// ItemReaderErrors; the outer a has no type either but holds an element, so it is read as an
// object.
TEST_F(ItemXmlTest, ANestedItemsErrorNamesTheNestedTextOnce)
{
    const OleString nested = OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><property name=\"b\" namespace=\"\">"
                                    "x</property></item>");
    const OleString xml = OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><property name=\"a\" namespace=\"\">") +
                          nested + OLESTR("</property></item>");
    CComPtr<ILumoItem> item = NewItem();
    ASSERT_EQ(Load(item, xml), E_ZO_EXCEPTION);
    const EntryView raised = FirstErrorEntry();
    EXPECT_EQ(raised.code, OLESTR("2003"));
    // The detail is the nested item's own text, attached once, not once for it and again for the
    // outer document.
    EXPECT_EQ(CountOfDetail(raised, OLESTR("ItemXML")), 1u);
    EXPECT_EQ(DetailOf(raised, OLESTR("ItemXML")), nested);
}

TEST_F(ItemXmlTest, TheInputDetailIsCutAfter64KiB)
{
    // The progid x is unknown, so the load fails. The text is 17 + 100000 + 7 = 100024 characters,
    // so the detail keeps 65536 of them and reports 34488 more.
    const OleString xml = OLESTR("<item progid=\"x\">") + OleString(100000, OLECHAR('a')) + OLESTR("</item>");
    CComPtr<ILumoItem> item = NewItem();
    ASSERT_EQ(Load(item, xml), E_ZO_EXCEPTION);
    const OleString detail = DetailOf(FirstErrorEntry(), OLESTR("ItemXML"));
    EXPECT_EQ(detail.substr(0, 65536), xml.substr(0, 65536));
    // The note follows the kept text directly and counts the characters dropped.
    EXPECT_EQ(detail.substr(65536), OLESTR("... [cut: ") + Decimal(static_cast<long long>(xml.size() - 65536)) +
                                        OLESTR(" more characters]"));
}

TEST_F(ItemXmlTest, WriterErrorsNameTheProperty)
{
    CComPtr<ILumoItem> item = NewItem();
    // A property object is a value the writer refuses, with 1012 and details naming the holding
    // property and its namespace.
    CComPtr<ILumoProperty> property = NewProperty();
    SetProperty(item, OLESTR("Holder"), CComVariant(static_cast<IUnknown*>(property.p)), true, OLESTR("urn:n"));
    CComBSTR xml;
    ASSERT_EQ(item->SaveXML(&xml), E_ZO_EXCEPTION);
    const EntryView raised = FirstErrorEntry();
    EXPECT_EQ(raised.code, OLESTR("1012"));
    EXPECT_EQ(DetailOf(raised, OLESTR("PropName")), OLESTR("Holder"));
    EXPECT_EQ(DetailOf(raised, OLESTR("PropNamespace")), OLESTR("urn:n"));

    CComPtr<ILumoItem> withCurrency = NewItem();
    CComVariant currency;
    // VT_CY gets code 2017 naming Price; 10000 is 1.0 in CY's fixed scale of four decimals.
    currency.vt = VT_CY;
    currency.cyVal.int64 = 10000;
    SetProperty(withCurrency, OLESTR("Price"), currency, true);
    ASSERT_EQ(withCurrency->SaveXML(&xml), E_ZO_EXCEPTION);
    const EntryView unsupported = FirstErrorEntry();
    EXPECT_EQ(unsupported.code, OLESTR("2017"));
    EXPECT_EQ(DetailOf(unsupported, OLESTR("PropName")), OLESTR("Price"));
}

TEST_F(ItemXmlTest, CollectionWriterAndReaderErrors)
{
    // A collection's writer takes items only: a string member and a collection member both fail
    // with 1012.
    CComPtr<ILumoEnum> withText = NewEnum();
    ASSERT_EQ(withText->Add(CComVariant(OLESTR("text")), MissingArgument()), S_OK);
    CComBSTR xml;
    EXPECT_EQ(withText->SaveXML(&xml), E_ZO_EXCEPTION);
    EXPECT_EQ(FirstErrorEntry().code, OLESTR("1012"));
    CComPtr<ILumoEnum> withCollection = NewEnum();
    ASSERT_EQ(withCollection->Add(CComVariant(static_cast<IUnknown*>(NewEnum().p)), MissingArgument()), S_OK);
    EXPECT_EQ(withCollection->SaveXML(&xml), E_ZO_EXCEPTION);
    EXPECT_EQ(FirstErrorEntry().code, OLESTR("1012"));

    // One member keyed "old" shows which failures leave the collection as it was.
    CComPtr<ILumoEnum> collection = NewEnum();
    ASSERT_EQ(collection->Add(CComVariant(LONG(1)), CComVariant(OLESTR("old"))), S_OK);
    // An item root is refused with the code of E_POINTER, and malformed text with 2003.
    EXPECT_EQ(Load(collection, OLESTR("<item progid=\"LumoItemsLib::LumoItem\"/>")), E_ZO_EXCEPTION);
    EXPECT_EQ(FirstErrorEntry().code, Decimal(E_POINTER));
    EXPECT_EQ(Load(collection, OLESTR("<enum")), E_ZO_EXCEPTION);
    EXPECT_EQ(FirstErrorEntry().code, OLESTR("2003"));
    LONG count = 0;
    ASSERT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1) << "unchanged by failures before its members are removed";

    // Text, a comment and a processing instruction between members are passed over; the first item
    // is read, then the unknown foo fails with 1012. The old member is gone by then, so the count
    // of 1 is the item read.
    EXPECT_EQ(Load(collection, OLESTR("<enum> text <!-- note --><?pi x?><item progid=\"LumoItemsLib::LumoItem\"/>"
                                      "<foo/><item progid=\"LumoItemsLib::LumoItem\"/></enum>")),
              E_ZO_EXCEPTION);
    EXPECT_EQ(FirstErrorEntry().code, OLESTR("1012"));
    ASSERT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1) << "keeps the item read before the foreign element";
}

// The formats' elements are in no namespace: an element of the same name in a namespace, or
// with a prefix, is not one of them.
TEST_F(ItemXmlTest, ElementsOfTheFormatsAreInNoNamespace)
{
    const OleString item = OLESTR("<item progid=\"LumoItemsLib::LumoItem\">");
    // The text starts with "<property name=\"", 16 characters, so property.substr(0, 16) + "b" +
    // property.substr(17) is the same property named b.
    const OleString property = OLESTR("<property name=\"a\" namespace=\"\" type=\"string\">x</property>");
    const OleString nestedHead = OLESTR("<property name=\"n\" namespace=\"\" changed=\"0\">");
    const OLECHAR* const itemClass = OLESTR("LumoItems.LumoItem");
    const OLECHAR* const enumClass = OLESTR("LumoItems.LumoEnum");
    struct Case {
        const char* what;
        const OLECHAR* progId;
        OleString xml;
        HRESULT status;
        LONG count;
    };
    // Elements in no namespace, or with xmlns="", are read; a property in a default namespace or
    // with a prefix is skipped without error, while a root, nested item, nested collection or
    // member in a namespace fails the load.
    const Case cases[] = {
        {"a property in no namespace", itemClass, item + property + OLESTR("</item>"), S_OK, 1},
        {"xmlns=\"\" is no namespace", itemClass,
         item + OLESTR("<property xmlns=\"\" name=\"a\" namespace=\"\" type=\"string\">x</property></item>"), S_OK,
         1},
        {"a property in a default namespace is passed over", itemClass,
         item + OLESTR("<property xmlns=\"urn:x\" name=\"a\" namespace=\"\" type=\"string\">x</property>") +
             property.substr(0, 16) + OLESTR("b") + property.substr(17) + OLESTR("</item>"),
         S_OK, 1},
        {"a prefixed property is passed over", itemClass,
         item + OLESTR("<p:property xmlns:p=\"urn:x\" name=\"a\" namespace=\"\" type=\"string\">x</p:property></item>"),
         S_OK, 0},
        {"a root in a namespace", itemClass,
         OLESTR("<item xmlns=\"urn:x\" progid=\"LumoItemsLib::LumoItem\">") + property + OLESTR("</item>"), E_ZO_EXCEPTION,
         0},
        {"a nested item in a namespace", itemClass,
         item + nestedHead + OLESTR("<item xmlns=\"urn:x\" progid=\"LumoItemsLib::LumoItem\"/></property></item>"),
         E_ZO_EXCEPTION, 0},
        {"a nested collection in a namespace", itemClass,
         item + nestedHead + OLESTR("<enum xmlns=\"urn:x\" progid=\"LumoItemsLib::LumoEnum\"/></property></item>"),
         E_ZO_EXCEPTION, 0},
        {"a member in no namespace", enumClass,
         OLESTR("<enum progid=\"LumoItemsLib::LumoEnum\"><item xmlns=\"\" progid=\"LumoItemsLib::LumoItem\"/></enum>"), S_OK,
         1},
        {"a member in a namespace", enumClass,
         OLESTR("<enum progid=\"LumoItemsLib::LumoEnum\"><item xmlns=\"urn:x\" progid=\"LumoItemsLib::LumoItem\"/></enum>"),
         E_ZO_EXCEPTION, 0},
    };
    for (const Case& c : cases) {
        // Each case makes the class its progid names and loads through the common ILumoItemBase.
        CComPtr<ILumoItemBase> object = CreateByProgId<ILumoItemBase>(c.progId);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Load(object, c.xml), c.status) << c.what;
        if (c.status != S_OK) {
            // Every refusal here carries the code of E_POINTER, as an item root given to a
            // collection does in CollectionWriterAndReaderErrors.
            EXPECT_EQ(FirstErrorEntry().code, Decimal(E_POINTER)) << c.what;
            continue;
        }
        LONG count = -1;
        // The count is of properties for an item and of members for a collection, whichever
        // interface the object answers.
        if (CComPtr<ILumoItem> loadedItem = ZoQueryIfAnswers<ILumoItem>(object.p))
            count = CountOf(PropertiesOf(loadedItem));
        else
            EXPECT_EQ(ZoQueryIfAnswers<ILumoEnum>(object.p)->get_Count(&count), S_OK);
        EXPECT_EQ(count, c.count) << c.what;
    }
}

TEST_F(ItemXmlTest, ObjectsThatContainThemselvesFailToSave)
{
    CComPtr<ILumoItem> item = NewItem();
    SetProperty(item, OLESTR("Self"), CComVariant(static_cast<IUnknown*>(item.p)), true);
    CComBSTR xml;
    EXPECT_EQ(item->SaveXML(&xml), E_ZO_EXCEPTION);
    EXPECT_EQ(DetailOf(FirstErrorEntry(), OLESTR("Reason")), OLESTR("The object contains itself."));

    CComPtr<ILumoEnum> collection = NewEnum();
    CComPtr<ILumoItem> member = NewItem();
    // Here the cycle runs through two objects: the collection holds member, whose Back property
    // holds the collection, and the save still finds it.
    SetProperty(member, OLESTR("Back"), CComVariant(static_cast<IUnknown*>(collection.p)), true);
    ASSERT_EQ(collection->Add(CComVariant(static_cast<IUnknown*>(member.p)), MissingArgument()), S_OK);
    EXPECT_EQ(collection->SaveXML(&xml), E_ZO_EXCEPTION);
    EXPECT_EQ(DetailOf(FirstErrorEntry(), OLESTR("Reason")), OLESTR("The object contains itself."));

    // The cycles are broken so that the objects can go.
    ASSERT_EQ(PropertiesOf(item)->Clear(), S_OK);
    ASSERT_EQ(collection->Clear(), S_OK);
}

// Items nested n deep, each holding the next as "Next".
CComPtr<ILumoItem> NestedItems(int depth)
{
    // depth 1 gives a single item: the loop adds depth - 1 more, each set as the Next of the one
    // before.
    CComPtr<ILumoItem> top = NewItem();
    CComPtr<ILumoItem> current = top;
    for (int i = 1; i < depth; ++i) {
        CComPtr<ILumoItem> next = NewItem();
        SetProperty(current, OLESTR("Next"), CComVariant(static_cast<IUnknown*>(next.p)), false);
        current = next;
    }
    return top;
}

// Collections nested n deep: each holds one item, whose "Next" holds the next collection.
CComPtr<ILumoEnum> NestedCollections(int depth)
{
    // As with NestedItems, depth counts collections: depth 3 gives three collections joined by two
    // holder items.
    CComPtr<ILumoEnum> top = NewEnum();
    CComPtr<ILumoEnum> current = top;
    for (int i = 1; i < depth; ++i) {
        CComPtr<ILumoItem> holder = NewItem();
        CComPtr<ILumoEnum> next = NewEnum();
        SetProperty(holder, OLESTR("Next"), CComVariant(static_cast<IUnknown*>(next.p)), false);
        EXPECT_EQ(current->Add(CComVariant(static_cast<IUnknown*>(holder.p)), MissingArgument()), S_OK);
        current = next;
    }
    return top;
}

TEST_F(ItemXmlTest, NestingIsWrittenAsFarAsItIsRead)
{
    // Each nested item is two element levels deeper: 256 items make 511 levels.
    CComPtr<ILumoItem> deepest = NestedItems(256);
    // Saved at 511 levels, within the 512 the refusals below name.
    const OleString xml = SavedText(deepest);
    CComPtr<ILumoItem> loaded = NewItem();
    EXPECT_EQ(Load(loaded, xml), S_OK);
    EXPECT_EQ(SavedText(loaded), xml);

    // A fault at the bottom travels up through every level as one error with one input detail.
    OleString badBottom = xml;
    const OleString leaf = OLESTR("<item progid=\"LumoItemsLib::LumoItem\"/>");
    // The innermost item is the only one written as an empty element, so find reaches it; a bare
    // property with no name put there fails with 2003.
    badBottom.replace(badBottom.find(leaf), leaf.size(), OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><property/></item>"));
    EXPECT_EQ(Load(loaded, badBottom), E_ZO_EXCEPTION);
    const EntryView raised = FirstErrorEntry();
    EXPECT_EQ(raised.code, OLESTR("2003"));
    // The error passes up through all 256 readers with its input detail attached once.
    EXPECT_EQ(CountOfDetail(raised, OLESTR("ItemXML")), 1u);

    // 258 items make 258 + 257 = 515 levels, past 512, and the writer refuses with 1006.
    CComPtr<ILumoItem> tooDeep = NestedItems(258);
    CComBSTR refused;
    EXPECT_EQ(tooDeep->SaveXML(&refused), E_ZO_EXCEPTION);
    EXPECT_EQ(FirstErrorEntry().code, OLESTR("1006"));

    // One more item and property around the saved text make 513 levels, and a nameless property is
    // added inside the new property; the load must fail.
    OleString deeper = OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><property name=\"x\" namespace=\"\">") + xml;
    deeper.resize(deeper.size() - 2);  // without the line end
    deeper += OLESTR("<property/></property></item>");
    EXPECT_EQ(Load(loaded, deeper), E_ZO_EXCEPTION);

    // Each nested collection is three levels deeper ("enum", "item", "property"): 171 make 511.
    const CComPtr<ILumoEnum> collections = NestedCollections(171);
    const OleString collectionsXml = SavedText(collections);
    CComPtr<ILumoEnum> loadedCollections = NewEnum();
    EXPECT_EQ(Load(loadedCollections, collectionsXml), S_OK);
    EXPECT_EQ(SavedText(loadedCollections), collectionsXml);
    CComBSTR refusedCollections;
    // 172 collections make 172 + 171 + 171 = 514 levels; the refusal names the limit, 512, in
    // MaxElementDepth.
    EXPECT_EQ(NestedCollections(172)->SaveXML(&refusedCollections), E_ZO_EXCEPTION);
    const EntryView refusal = FirstErrorEntry();
    EXPECT_EQ(refusal.code, OLESTR("1006"));
    EXPECT_EQ(DetailOf(refusal, OLESTR("MaxElementDepth")), OLESTR("512"));
}

// An object of another module that answers ILumoItemBase: a holder writes its document from its
// text, and its SaveXML first runs onSave when given. Owned by the test, which clears every
// holder before it goes.
class ForeignItemBase : public ILumoItemBase {
public:
    // onSave defaults to empty, and SaveXML then only returns the text.
    explicit ForeignItemBase(OleString xml, std::function<void()> onSave = {})
        : m_xml(std::move(xml)), m_onSave(std::move(onSave))
    {
    }
    ForeignItemBase(const ForeignItemBase&) = delete;
    ForeignItemBase& operator=(const ForeignItemBase&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Answers IUnknown, IDispatch and ILumoItemBase with the same pointer; any other interface
        // gets E_NOINTERFACE and a null *ppv.
        if (riid != __uuidof(IUnknown) && riid != __uuidof(IDispatch) && riid != __uuidof(ILumoItemBase))
            return E_NOINTERFACE;
        *ppv = static_cast<ILumoItemBase*>(this);
        return S_OK;
    }
    // Constant counts: references do not govern the lifetime, so the object must outlive every
    // holder, and the tests clear holders before it goes.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ToString(VARIANT, BSTR*) override { return E_NOTIMPL; }
    // onSave runs before the text is returned, so it acts while the holder is still writing.
    STDMETHODIMP SaveXML(BSTR* xml) override
    {
        if (m_onSave)
            m_onSave();
        *xml = CComBSTR(OleStringView(m_xml)).Detach();
        return S_OK;
    }
    STDMETHODIMP LoadXML(BSTR) override { return E_NOTIMPL; }

private:
    OleString m_xml;
    std::function<void()> m_onSave;
};

// count elements "e", each inside the one before.
OleString NestedElements(size_t count)
{
    // NestedElements(2) gives <e><e></e></e>, and 0 an empty string.
    OleString xml;
    for (size_t i = 0; i < count; ++i)
        xml += OLESTR("<e>");
    for (size_t i = 0; i < count; ++i)
        xml += OLESTR("</e>");
    return xml;
}

TEST_F(ItemXmlTest, AnotherModulesObjectIsWrittenFromItsTextAndCountsItsLevels)
{
    ForeignItemBase foreign(OLESTR("<item progid=\"LumoItemsLib::LumoItem\" itemtype=\"Foreign\"/>"));
    CComPtr<ILumoItem> holder = NewItem();
    SetProperty(holder, OLESTR("Other"), CComVariant(static_cast<IUnknown*>(&foreign)), true);
    // The foreign object's text is put into the property as it stands, its itemtype attribute
    // included.
    EXPECT_EQ(SavedText(holder), OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><property name=\"Other\" "
                                        "namespace=\"urn:example\" changed=\"1\"><item "
                                        "progid=\"LumoItemsLib::LumoItem\" itemtype=\"Foreign\"/></property></item>\r\n"));

    // Under an item inside an item, the foreign root lies at depth 5: 508 levels of its own
    // reach the limit, 509 pass it.
    struct Depth {
        size_t levels;
        HRESULT status;
    };
    // 508 levels put the deepest e at 5 + 508 - 1 = 512, the limit; 509 reach 513.
    for (const Depth depth : {Depth{508, S_OK}, Depth{509, E_ZO_EXCEPTION}}) {
        ForeignItemBase deep(NestedElements(depth.levels));
        CComPtr<ILumoItem> inner = NewItem();
        SetProperty(inner, OLESTR("Deep"), CComVariant(static_cast<IUnknown*>(&deep)), false);
        CComPtr<ILumoItem> outer = NewItem();
        SetProperty(outer, OLESTR("Inner"), CComVariant(static_cast<IUnknown*>(inner.p)), false);
        CComBSTR xml;
        EXPECT_EQ(outer->SaveXML(&xml), depth.status) << depth.levels;
        if (depth.status != S_OK) {
            EXPECT_EQ(FirstErrorEntry().code, OLESTR("1006")) << depth.levels;
        }
        // deep is destroyed at the end of each pass, so inner drops its pointer to it first.
        ASSERT_EQ(PropertiesOf(inner)->Clear(), S_OK);
    }
    // foreign lives to the end of the test, and holder is cleared before then for the same reason.
    ASSERT_EQ(PropertiesOf(holder)->Clear(), S_OK);
}

// The holder's walk over its properties has ended when a nested object is written, so the
// object may change the holder meanwhile: the document is the holder as the save found it.
TEST_F(ItemXmlTest, ANestedObjectThatEmptiesItsHolderWhileItIsWrittenLeavesTheDocumentWhole)
{
    ForeignItemBase quiet(OLESTR("<item progid=\"LumoItemsLib::LumoItem\"/>"));
    CComPtr<ILumoItem> holder = NewItem();
    // The callback empties holder during its own save, after A and while B is being written.
    ForeignItemBase emptying(OLESTR("<item progid=\"LumoItemsLib::LumoItem\"/>"),
                             [&] { EXPECT_EQ(PropertiesOf(holder)->Clear(), S_OK); });
    CComPtr<ILumoItem> twin = NewItem();
    // holder and twin get the same three properties; only what B's object does during the save
    // differs.
    for (const auto& [item, nested] : {std::pair{holder.p, &emptying}, std::pair{twin.p, &quiet}}) {
        SetProperty(item, OLESTR("A"), CComVariant(1L), false);
        SetProperty(item, OLESTR("B"), CComVariant(static_cast<IUnknown*>(nested)), false);
        SetProperty(item, OLESTR("C"), CComVariant(3L), false);
    }
    const OleString whole = SavedText(twin);
    // C is written after B, so finding it shows that the comparison below covers properties after
    // the emptying.
    EXPECT_NE(whole.find(OLESTR("name=\"C\"")), OleString::npos);
    EXPECT_EQ(SavedText(holder), whole);
    LONG count = -1;
    EXPECT_EQ(PropertiesOf(holder)->get_Count(&count), S_OK);
    // The clearing did happen: holder has no properties left once its save ends.
    EXPECT_EQ(count, 0);
    // twin still holds quiet, which goes at the end of the test.
    ASSERT_EQ(PropertiesOf(twin)->Clear(), S_OK);
}

// An item element with the program id and extra attributes, count in all.
// An item element of that many attributes, the program id counted; value: each other one's.
OleString ItemWithAttributes(size_t count, const std::string& value = "\"\"")
{
    // The loop starts at 1 because the progid is the first of count attributes: count 256 adds a1
    // to a255. The text is ASCII, so widening each char gives the same characters.
    std::string xml = "<item progid=\"LumoItemsLib::LumoItem\"";
    for (size_t i = 1; i < count; ++i)
        xml += " a" + std::to_string(i) + "=" + value;
    xml += "/>";
    return OleString(xml.begin(), xml.end());
}

TEST_F(ItemXmlTest, HostileDocumentsEndInAnOrderlyError)
{
    std::string deep;
    // 10,000 items each opening a property, never closed: 20,000 open levels, far past 512, in a
    // text that also ends early.
    for (int i = 0; i < 10000; ++i)
        deep += "<item progid=\"LumoItemsLib::LumoItem\"><property name=\"a\" namespace=\"\">";
    const OleString item = OLESTR("<item progid=\"LumoItemsLib::LumoItem\"/>");
    // Each case goes to an item and then to a collection, and both loads must fail.
    const struct {
        const char* what;
        OleString xml;
    } cases[] = {
        {"billion laughs",
         OLESTR("<?xml version=\"1.0\"?><!DOCTYPE item [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;"
                "&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><item progid=\"LumoItemsLib::LumoItem\">"
                "<property name=\"a\" namespace=\"\" type=\"string\">&c;</property></item>")},
        {"external entity", OLESTR("<!DOCTYPE item [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><item progid="
                                   "\"LumoItemsLib::LumoItem\"><property name=\"a\" namespace=\"\" type=\"string\">&x;"
                                   "</property></item>")},
        {"external DTD", OLESTR("<!DOCTYPE item SYSTEM \"http://example.invalid/x.dtd\"><item progid="
                                "\"LumoItemsLib::LumoItem\"/>")},
        {"DTD after a comment", OLESTR("<!-- x --><!DOCTYPE item [<!ENTITY x \"y\">]><item progid="
                                       "\"LumoItemsLib::LumoItem\"/>")},
        {"undeclared entity", OLESTR("<item progid=\"LumoItemsLib::LumoItem\">&x;</item>")},
        {"invalid character", OleString(OLESTR("<item progid=\"LumoItemsLib::LumoItem\">")) + OLECHAR(1) +
                                  OLESTR("</item>")},
        {"ten thousand levels", OleString(deep.begin(), deep.end())},
        {"truncated", OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><property name=\"a\"")},
        {"text after the root", item + OLESTR("garbage")},
        {"a NUL and text after the root", item + OLECHAR(0) + OLESTR("garbage")},
        {"a NUL at the end", item + OLECHAR(0)},
        {"257 attributes", ItemWithAttributes(257)},
        {"257 attributes, their values quoting markup", ItemWithAttributes(257, "'>=\"'")},
        {"100,000 attributes", ItemWithAttributes(100000)},
    };
    for (const auto& c : cases) {
        CComPtr<ILumoItem> item = NewItem();
        EXPECT_EQ(Load(item, c.xml), E_ZO_EXCEPTION) << c.what;
        // Every item load ends in 2003, the code malformed text gets in ItemReaderErrors; 257
        // attributes is one more than AnElementMayHave256Attributes accepts.
        EXPECT_EQ(FirstErrorEntry().code, OLESTR("2003")) << c.what;
        CComPtr<ILumoEnum> collection = NewEnum();
        EXPECT_EQ(Load(collection, c.xml), E_ZO_EXCEPTION) << c.what;
        // The collection's error is taken without its code being checked.
        TakeThreadErrorObject();
    }
}

// Wherever it stands, in markup, text, a value or a comment, a NUL refuses the document.
TEST_F(ItemXmlTest, ANulAnywhereRefusesTheDocument)
{
    // The document loads first without a NUL, so each failure below comes from the NUL alone.
    const OleString xml = OLESTR("<item progid=\"LumoItemsLib::LumoItem\"><!-- note --><property name=\"a\" "
                                 "namespace=\"\" type=\"string\">text</property></item>");
    CComPtr<ILumoItem> item = NewItem();
    ASSERT_EQ(Load(item, xml), S_OK);
    // at runs to xml.size() inclusive: the last pass appends a NUL instead of replacing a
    // character, so every position and the end are tried.
    for (size_t at = 0; at <= xml.size(); ++at) {
        OleString withNul = xml;
        if (at < xml.size())
            withNul[at] = OLECHAR(0);
        else
            withNul += OLECHAR(0);
        EXPECT_EQ(Load(item, withNul), E_ZO_EXCEPTION) << at;
        EXPECT_EQ(FirstErrorEntry().code, OLESTR("2003")) << at;
    }
}

TEST_F(ItemXmlTest, AnElementMayHave256Attributes)
{
    CComPtr<ILumoItem> item = NewItem();
    // 256 attributes, progid included, load; HostileDocumentsEndInAnOrderlyError shows 257
    // refused.
    EXPECT_EQ(Load(item, ItemWithAttributes(256)), S_OK);
    // Each value holds =, > and quotes, which inside the double quotes make no attributes, so the
    // count stays 256.
    EXPECT_EQ(Load(item, ItemWithAttributes(256, "\"a=b>c='d'\"")), S_OK) << "what a value quotes is no attribute";
    CComPtr<ILumoEnum> collection = NewEnum();
    // The same element as a collection's member loads too.
    const OleString xml = OleString(OLESTR("<enum progid=\"LumoItemsLib::LumoEnum\">")) + ItemWithAttributes(256) +
                          OLESTR("</enum>");
    EXPECT_EQ(Load(collection, xml), S_OK);
}

TEST_F(ItemXmlTest, TwentyMegabytesOfBytesRoundTrip)
{
    // 20 * 1024 * 1024 = 20,971,520 bytes.
    const LONG size = 20 * 1024 * 1024;
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, size);
    ASSERT_TRUE(bytes);
    BYTE* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data)), S_OK);
    for (LONG i = 0; i < size; ++i)
        data[i] = static_cast<BYTE>(i * 31 + (i >> 11));
    SafeArrayUnaccessData(bytes);
    CComVariant value;
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = bytes;
    CComPtr<ILumoItem> item = NewItem();
    SetProperty(item, OLESTR("Blob"), value, false);

    CComBSTR xml;
    // The whole array goes through the document as base64 text and back.
    ASSERT_EQ(item->SaveXML(&xml), S_OK);
    CComPtr<ILumoItem> loaded = NewItem();
    ASSERT_EQ(loaded->LoadXML(xml), S_OK);
    const CComVariant read = ValueOf(loaded, OLESTR("Blob"));
    ASSERT_EQ(read.vt, VT_ARRAY | VT_UI1);
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetUBound(read.parray, 1, &upper), S_OK);
    // The lower bound is 0, so an upper bound of size - 1 means the full length came back.
    ASSERT_EQ(upper, size - 1);
    BYTE* readData = nullptr;
    ASSERT_EQ(SafeArrayAccessData(read.parray, reinterpret_cast<void**>(&readData)), S_OK);
    BYTE* sourceData = nullptr;
    ASSERT_EQ(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&sourceData)), S_OK);
    // Both arrays stay locked while compared, then each is unlocked.
    EXPECT_EQ(std::memcmp(readData, sourceData, size), 0);
    SafeArrayUnaccessData(value.parray);
    SafeArrayUnaccessData(read.parray);
}

}  // namespace
