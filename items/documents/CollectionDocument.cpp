/*
 * Writes a collection's members as an "enum" element that holds each member's item document, and
 * reads such an element back through callbacks that empty the collection and append each loaded
 * item. WriteCollectionDocument and ReadCollectionDocument work on a whole document's text;
 * WriteCollectionInto and ReadCollectionFrom work on an element inside a larger document. Both
 * read paths check for an unnamespaced "enum" root and then share ReadCollectionElement.
 */
#include "CollectionDocument.h"

#include "LumoEnum.h"
#include "NestedXml.h"
#include "XmlDocument.h"
#include "ZoCheck.h"
#include "ZoException.h"
#include "ZoFrame.h"

// The document is the collection's, and its errors carry the collection's source name.
ZO_SOURCE_FILE_IS(CLumoEnum::kSourceFile)

namespace {

// Reads the members from the collection's element.
void ReadCollectionElement(CZoCOMClassFactory& factory, IXMLDOMElement* root, const std::function<void()>& clearMembers,
                           const std::function<void(IUnknown* item)>& appendItem, const OLECHAR* zoFunctionName)
{
    // Members are cleared before any child is read, so a read that fails part way leaves only the
    // members appended so far.
    clearMembers();
    // Only child elements are visited; text and comments between them are passed over.
    XmlNode::ForEachChildElement(root, [&](IXMLDOMElement* element) {
        // A member in a namespace is refused by the item's reader.
        if (ViewOfBstr(XmlNode::Name(element)) != OleStringView(OLESTR("item")))
            ZO_RAISE(ZO_ERR_UNIMPLEMENTED);
        // Each member is loaded as an item from its element and appended in document order.
        appendItem(LoadNestedObject(factory, CLSID_LumoItem, kItemProgId, element));
    });
}

}  // namespace

CComBSTR WriteCollectionDocument(CZoCOMClassFactory& factory, std::vector<SItem>& members, const OLECHAR* zoFunctionName)
{
    CXmlDocument document(factory);
    WriteCollectionInto(factory, document.Dom(), document.Dom(), members, zoFunctionName);
    return document.Xml();
}

LONG WriteCollectionInto(CZoCOMClassFactory& factory, IXMLDOMDocument* document, IXMLDOMNode* parent,
                         std::vector<SItem>& members, const OLECHAR* zoFunctionName)
{
    // A member's document root lies under "enum".
    CNestedDocumentWriter nested(factory, document, 2);
    // Height counts element levels. It is 1 for "enum" alone; a member whose Append returns 3
    // gives 1 + 3 = 4, and the largest such value is returned.
    LONG height = 1;
    CComPtr<IXMLDOMElement> collection = XmlNode::CreateElement(document, OLESTR("enum"));
    XmlNode::SetAttribute(collection, OLESTR("progid"), kEnumProgId);
    for (SItem& member : members) {
        const VARIANT& value = member.GetVal();
        // A member that holds no object, such as a number or a string, raises
        // ZO_ERR_UNIMPLEMENTED, as does an object that is not an item.
        if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
            ZO_RAISE(ZO_ERR_UNIMPLEMENTED);
        CComPtr<ILumoItem> item = ZoQueryIfAnswers<ILumoItem>(ZoQueryIfAnswers<IUnknown>(value.punkVal));
        if (!item)
            ZO_RAISE(ZO_ERR_UNIMPLEMENTED);
        const LONG below = 1 + nested.Append(item, collection, zoFunctionName);
        height = height > below ? height : below;
    }
    // The element joins the parent only after every member is written, so a failure leaves the
    // parent unchanged.
    XmlNode::AppendChild(parent, collection);
    return height;
}

void ReadCollectionDocument(CZoCOMClassFactory& factory, BSTR xml, const std::function<void()>& clearMembers,
                            const std::function<void(IUnknown* item)>& appendItem, const OLECHAR* zoFunctionName)
{
    CXmlDocument document(factory);
    // Text that the document's checks or the DOM reject is reported as a format error.
    if (!document.Parse(xml))
        ZO_RAISE(ZO_ERR_INVALID_STRING_FORMAT);
    CComPtr<IXMLDOMElement> root = document.DocumentElement();
    // An empty document, or a root that is not an unnamespaced "enum", raises E_POINTER.
    if (!root || !XmlNode::IsFormatElement(root, OLESTR("enum")))
        ZO_THROW_HR(E_POINTER);
    ReadCollectionElement(factory, root, clearMembers, appendItem, zoFunctionName);
}

void ReadCollectionFrom(CZoCOMClassFactory& factory, IXMLDOMElement* element, const std::function<void()>& clearMembers,
                        const std::function<void(IUnknown* item)>& appendItem, const OLECHAR* zoFunctionName)
{
    if (!XmlNode::IsFormatElement(element, OLESTR("enum")))
        ZO_THROW_HR(E_POINTER);
    ReadCollectionElement(factory, element, clearMembers, appendItem, zoFunctionName);
}
