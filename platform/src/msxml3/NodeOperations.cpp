/*
 * Carries out the DOM node operations on libxml2 nodes for the document and node objects. Each
 * public function first checks and clears its out-parameter, then runs its body through Guarded,
 * which holds the tree's recursive mutex and turns bad_alloc into E_OUTOFMEMORY and any other
 * exception into E_FAIL. BSTRs come in as UTF-8 through Utf8Of and go out through NewBstr. Nodes
 * go back to the caller wrapped by WrapNode or DomNodeList::Create, sharing the tree. Nodes taken
 * out of the tree by PutText, and new nodes from CreateElement, are handed to KeepDetached instead
 * of being freed.
 */
#include "msxml3/NodeOperations.h"

#include <climits>
#include <new>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include <libxml/xpath.h>

#include <oleauto.h>

#include "common/WideText.h"
#include "msxml3/DomNode.h"
#include "msxml3/DomNodeList.h"
#include "msxml3/LibXml.h"

namespace lumo::platform::msxml {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The pointer lives only as long as the string, which is why callers keep the converted text in a
// named local.
const xmlChar* Chars(const std::string& text) noexcept
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::string Utf8Of(BSTR text)
{
    // A null BSTR counts as empty. SysStringLen gives the length, so embedded null characters are
    // kept.
    return ToUtf8(text ? WideView(text, SysStringLen(text)) : WideView());
}

// Decoded straight into the string, with no copy between: a document's text may be large.
HRESULT NewBstr(std::string_view utf8, BSTR* result) noexcept
{
    // SysAllocStringLen takes a UINT count, so a text needing more UTF-16 units cannot be
    // allocated and is reported as out of memory.
    const size_t length = Utf16Length(utf8);
    if (length > UINT_MAX)
        return E_OUTOFMEMORY;
    *result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!*result)
        return E_OUTOFMEMORY;
    DecodeUtf8Into(utf8, *result);
    return S_OK;
}

// libxml2's copy of a text, freed here.
std::string TakeXmlText(xmlChar* text)
{
    // libxml2 returns null for no content or a failed allocation, and both give an empty string.
    if (!text)
        return {};
    std::string copy;
    // Copying can throw. The libxml2 buffer is freed before the rethrow so that it is not lost.
    try {
        copy = reinterpret_cast<const char*>(text);
    } catch (...) {
        xmlFree(text);
        throw;
    }
    xmlFree(text);
    return copy;
}

// The text of a node list that is one text node, as it stands in the tree; nothing for any
// other list, whose text libxml2 must join.
std::optional<std::string_view> SingleText(xmlNodePtr children) noexcept
{
    // E.g. <a>hi</a> yields a view of "hi", while <a>hi<b/></a> or an empty element yields
    // nothing. The view points into the node, so it is valid only while the lock is held.
    if (!children || children->next || children->type != XML_TEXT_NODE || !children->content)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(children->content));
}

bool IsXmlBlank(char c) noexcept
{
    // The four white-space characters of the XML grammar.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimBlanks(std::string_view text) noexcept
{
    // E.g. "  ab \n" becomes "ab". An all-blank text ends with first == last and gives an empty
    // view.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsXmlBlank(text[first]))
        ++first;
    while (last > first && IsXmlBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool IsDocument(xmlNodePtr node) noexcept
{
    return node->type == XML_DOCUMENT_NODE;
}

// In libxml2 an attribute also has children (its value text), and this check keeps them out of the
// DOM's child navigation and lists.
bool CanHoldChildren(xmlNodePtr node) noexcept
{
    return node->type == XML_ELEMENT_NODE || IsDocument(node);
}

bool IsAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) noexcept
{
    // True when candidate is node or one of its ancestors. Appending it under node would then make
    // a cycle.
    for (xmlNodePtr walk = node; walk; walk = walk->parent)
        if (walk == candidate)
            return true;
    return false;
}

// Links child last under parent. Unlike xmlAddChild this never merges text nodes, which would
// free a node that a DOM object may still show.
void LinkLastChild(xmlNodePtr parent, xmlNodePtr child) noexcept
{
    // The child must already be unlinked, because its old neighbours are not touched. Its doc must
    // already be parent's, because it is not changed.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

// The node to append to parent's tree: the node itself when it is of that tree, taken out of
// its old place; else a deep copy, the node staying in its own document.
xmlNodePtr NodeToAppend(const NodeRef& parent, const NodeRef& child)
{
    // Within one tree the node moves: xmlUnlinkNode detaches it from its old parent and siblings
    // first.
    if (parent.tree == child.tree) {
        xmlUnlinkNode(child.node);
        return child.node;
    }
    // Recursive copy (1), so the whole subtree comes along, created for parent's document.
    xmlNodePtr copy = xmlDocCopyNode(child.node, parent.tree->Doc(), 1);
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

HRESULT AppendLocked(const NodeRef& parent, const NodeRef& child, IXMLDOMNode** outNewChild)
{
    PrepareLibXml();
    // Only elements and documents take children.
    if (!CanHoldChildren(parent.node))
        return E_FAIL;
    // An element goes under a document only while the document has no root element. Text and CDATA
    // never go at document level. Comments and processing instructions go anywhere. Every other
    // kind, such as attributes or documents, is refused.
    switch (child.node->type) {
    case XML_ELEMENT_NODE:
        // A document holds one element.
        if (IsDocument(parent.node) && xmlDocGetRootElement(parent.tree->Doc()))
            return E_FAIL;
        break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        if (IsDocument(parent.node))
            return E_FAIL;
        break;
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        break;
    default:
        return E_FAIL;
    }
    // Only checked within one tree, since a node from another tree is always copied.
    if (parent.tree == child.tree && IsAncestorOrSelf(child.node, parent.node))
        return E_FAIL;
    xmlNodePtr appended = NodeToAppend(parent, child);
    LinkLastChild(parent.node, appended);
    parent.tree->Attached(appended);
    // A null out-pointer only means the caller does not want the node back; the append has already
    // been done.
    if (!outNewChild)
        return S_OK;
    return WrapNode(parent.tree, appended, IID_IXMLDOMNode, reinterpret_cast<void**>(outNewChild));
}

HRESULT Evaluate(const NodeRef& ref, BSTR query, std::vector<xmlNodePtr>& nodes)
{
    PrepareLibXml();
    const std::string expression = Utf8Of(query);
    // The tree's XPath context is shared and its context node is overwritten on each call, so
    // evaluation relies on the lock that Guarded holds.
    xmlXPathContextPtr context = ref.tree->XPathContext();
    context->node = ref.node;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(Chars(expression), context);
    HRESULT hr = S_OK;
    // A bad expression gives null, and a number, string or boolean result (e.g. count(*)) is not a
    // node-set; both give E_FAIL. An empty node-set may have a null nodesetval and yields S_OK
    // with no nodes.
    if (!result || result->type != XPATH_NODESET) {
        hr = E_FAIL;
    } else if (result->nodesetval) {
        try {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                // libxml2 stores namespace entries in nodeTab as xmlNs structures under an
                // xmlNodePtr cast, so they cannot be wrapped as nodes.
                xmlNodePtr node = result->nodesetval->nodeTab[i];
                // Namespace nodes are not nodes of the tree.
                if (node && node->type != XML_NAMESPACE_DECL)
                    nodes.push_back(node);
            }
        } catch (const std::bad_alloc&) {
            // Caught here rather than left to Guarded, so that the result object is still freed
            // below.
            hr = E_OUTOFMEMORY;
        }
    }
    if (result)
        xmlXPathFreeObject(result);
    return hr;
}

std::string NameOf(xmlNodePtr node)
{
    // Elements and attributes get prefix:name, e.g. prefix x and name item give x:item. A
    // processing instruction gives its target. Unlisted kinds give an empty name.
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
        std::string name = reinterpret_cast<const char*>(node->name);
        if (node->ns && node->ns->prefix)
            name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
        return name;
    }
    case XML_PI_NODE:
        return reinterpret_cast<const char*>(node->name);
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
        return "#document";
    default:
        return {};
    }
}

DOMNodeType TypeOf(xmlNodePtr node) noexcept
{
    // Kinds with no DOM counterpart, such as DTD or namespace nodes, map to NODE_INVALID.
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
        return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
        return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
        return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
        return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE:
        return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
        return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
        return NODE_DOCUMENT;
    case XML_DOCUMENT_FRAG_NODE:
        return NODE_DOCUMENT_FRAGMENT;
    default:
        return NODE_INVALID;
    }
}

// A document's text is each top-level node on a line of its own, each line ended by CR LF.
std::string XmlOf(xmlNodePtr node)
{
    if (!IsDocument(node)) {
        std::string text = SerializeNode(node);
        // libxml2 writes an attribute with the blank that separates it inside a start tag.
        if (node->type == XML_ATTRIBUTE_NODE && !text.empty() && text.front() == ' ')
            text.erase(0, 1);
        return text;
    }
    std::string text;
    // E.g. a comment and then the root give "<!--c-->\r\n<root/>\r\n". DTD nodes are skipped, as
    // GetChildNodes does.
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type == XML_DTD_NODE)
            continue;
        text += SerializeNode(child);
        text += "\r\n";
    }
    return text;
}

HRESULT Guarded(const NodeRef& ref, auto&& operation) noexcept
{
    try {
        // The mutex is recursive, so code run under it may take the same tree's lock again on this
        // thread. Only ref.tree is used, which lets CreateElement pass a null node. A failure of
        // the lock itself ends in the catch-all as E_FAIL.
        Lock lock(ref.tree->Mutex());
        return operation();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

HRESULT GetNodeName(const NodeRef& ref, BSTR* name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    return Guarded(ref, [&] { return NewBstr(NameOf(ref.node), name); });
}

HRESULT GetNodeType(const NodeRef& ref, DOMNodeType* type) noexcept
{
    // Reads only the node's type field and takes no lock.
    if (!type)
        return E_INVALIDARG;
    *type = TypeOf(ref.node);
    return S_OK;
}

HRESULT GetNamespaceUri(const NodeRef& ref, BSTR* uri) noexcept
{
    if (!uri)
        return E_INVALIDARG;
    *uri = nullptr;
    return Guarded(ref, [&]() -> HRESULT {
        const xmlNodePtr node = ref.node;
        // Only elements and attributes have a namespace. Anything else, or a name in no namespace,
        // gives S_FALSE with a null string.
        const bool named = node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
        if (!named || !node->ns || !node->ns->href)
            return S_FALSE;
        return NewBstr(reinterpret_cast<const char*>(node->ns->href), uri);
    });
}

HRESULT GetRelative(const NodeRef& ref, Relative which, IXMLDOMNode** result) noexcept
{
    if (!result)
        return E_INVALIDARG;
    *result = nullptr;
    return Guarded(ref, [&]() -> HRESULT {
        xmlNodePtr node = ref.node;
        xmlNodePtr relative = nullptr;
        // For an attribute, FirstChild and LastChild give nothing even though libxml2 holds its
        // value as children.
        const bool hasChildren = CanHoldChildren(node);
        switch (which) {
        case Relative::Parent:
            relative = node->parent;
            break;
        case Relative::FirstChild:
            relative = hasChildren ? node->children : nullptr;
            break;
        case Relative::LastChild:
            relative = hasChildren ? node->last : nullptr;
            break;
        case Relative::PreviousSibling:
            relative = node->prev;
            break;
        case Relative::NextSibling:
            relative = node->next;
            break;
        }
        // A missing relative is not an error: S_FALSE with a null result.
        if (!relative)
            return S_FALSE;
        return WrapNode(ref.tree, relative, IID_IXMLDOMNode, reinterpret_cast<void**>(result));
    });
}

HRESULT HasChildNodes(const NodeRef& ref, VARIANT_BOOL* hasChild) noexcept
{
    if (!hasChild)
        return E_INVALIDARG;
    return Guarded(ref, [&]() -> HRESULT {
        const bool has = CanHoldChildren(ref.node) && ref.node->children;
        *hasChild = has ? VARIANT_TRUE : VARIANT_FALSE;
        // VARIANT_TRUE goes with S_OK, and VARIANT_FALSE with S_FALSE.
        return has ? S_OK : S_FALSE;
    });
}

HRESULT GetChildNodes(const NodeRef& ref, IXMLDOMNodeList** list) noexcept
{
    if (!list)
        return E_INVALIDARG;
    *list = nullptr;
    return Guarded(ref, [&]() -> HRESULT {
        std::vector<xmlNodePtr> children;
        // A node that cannot hold children gives an empty list, not a failure. The list is built
        // from the children as they are at this moment.
        if (CanHoldChildren(ref.node))
            for (xmlNodePtr child = ref.node->children; child; child = child->next)
                if (child->type != XML_DTD_NODE)
                    children.push_back(child);
        return DomNodeList::Create(ref.tree, std::move(children), list);
    });
}

HRESULT AppendChild(const NodeRef& parent, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) noexcept
{
    // Cleared before the argument checks, so it is null on every failure.
    if (outNewChild)
        *outNewChild = nullptr;
    if (!newChild)
        return E_INVALIDARG;
    NodeRef child;
    if (!ReferenceOf(newChild, child))
        return E_INVALIDARG;
    try {
        // Two trees need both locks. std::scoped_lock takes them with deadlock avoidance, so two
        // threads appending across the same pair of trees in opposite directions do not block each
        // other forever.
        if (parent.tree == child.tree) {
            Lock lock(parent.tree->Mutex());
            return AppendLocked(parent, child, outNewChild);
        }
        std::scoped_lock locks(parent.tree->Mutex(), child.tree->Mutex());
        return AppendLocked(parent, child, outNewChild);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT GetText(const NodeRef& ref, BSTR* text) noexcept
{
    if (!text)
        return E_INVALIDARG;
    *text = nullptr;
    return Guarded(ref, [&] {
        PrepareLibXml();
        // An element of one text child, the usual case, is read in place.
        const std::optional<std::string_view> single =
            ref.node->type == XML_ELEMENT_NODE ? SingleText(ref.node->children) : std::nullopt;
        std::string joined;
        if (!single)
            joined = TakeXmlText(xmlNodeGetContent(ref.node));
        std::string_view content = single ? *single : std::string_view(joined);
        // Unless white space is preserved, blanks at both ends are dropped, e.g. <a> x </a> gives
        // "x".
        if (!ref.tree->PreserveWhiteSpace())
            content = TrimBlanks(content);
        return NewBstr(content, text);
    });
}

HRESULT PutText(const NodeRef& ref, BSTR text) noexcept
{
    return Guarded(ref, [&]() -> HRESULT {
        PrepareLibXml();
        const std::string content = Utf8Of(text);
        xmlNodePtr node = ref.node;
        if (node->type != XML_ELEMENT_NODE) {
            // Documents and attributes are refused. Text, comment, CDATA and
            // processing-instruction nodes have their content replaced in place.
            if (IsDocument(node) || node->type == XML_ATTRIBUTE_NODE)
                return E_FAIL;
            xmlNodeSetContentLen(node, Chars(content), static_cast<int>(content.size()));
            return S_OK;
        }
        // The new text node is made before anything is removed, so a failed allocation leaves the
        // element's children as they were.
        xmlNodePtr textNode = xmlNewDocTextLen(ref.tree->Doc(), Chars(content), static_cast<int>(content.size()));
        if (!textNode)
            return E_OUTOFMEMORY;
        // The old children stay alive, detached, for the objects that may show them.
        while (xmlNodePtr child = node->children) {
            xmlUnlinkNode(child);
            ref.tree->KeepDetached(child);
        }
        LinkLastChild(node, textNode);
        return S_OK;
    });
}

HRESULT GetXml(const NodeRef& ref, BSTR* xml) noexcept
{
    if (!xml)
        return E_INVALIDARG;
    *xml = nullptr;
    return Guarded(ref, [&] { return NewBstr(XmlOf(ref.node), xml); });
}

HRESULT SelectNodes(const NodeRef& ref, BSTR query, IXMLDOMNodeList** list) noexcept
{
    if (!list)
        return E_INVALIDARG;
    *list = nullptr;
    return Guarded(ref, [&]() -> HRESULT {
        std::vector<xmlNodePtr> nodes;
        const HRESULT hr = Evaluate(ref, query, nodes);
        // An evaluation failure is passed through; no list is made.
        if (FAILED(hr))
            return hr;
        return DomNodeList::Create(ref.tree, std::move(nodes), list);
    });
}

HRESULT SelectSingleNode(const NodeRef& ref, BSTR query, IXMLDOMNode** node) noexcept
{
    if (!node)
        return E_INVALIDARG;
    *node = nullptr;
    return Guarded(ref, [&]() -> HRESULT {
        std::vector<xmlNodePtr> nodes;
        const HRESULT hr = Evaluate(ref, query, nodes);
        if (FAILED(hr))
            return hr;
        // No match is not an error: S_FALSE with a null node. Otherwise the first node of the set
        // is returned.
        if (nodes.empty())
            return S_FALSE;
        return WrapNode(ref.tree, nodes.front(), IID_IXMLDOMNode, reinterpret_cast<void**>(node));
    });
}

HRESULT GetTagName(const NodeRef& ref, BSTR* name) noexcept
{
    // Same as the node name, so any prefix is included.
    return GetNodeName(ref, name);
}

HRESULT GetAttribute(const NodeRef& ref, BSTR name, VARIANT* value) noexcept
{
    if (!value)
        return E_INVALIDARG;
    VariantInit(value);
    // Set before any work, so a missing attribute and every failure leave VT_NULL.
    value->vt = VT_NULL;
    return Guarded(ref, [&]() -> HRESULT {
        PrepareLibXml();
        const std::string attributeName = Utf8Of(name);
        xmlAttrPtr attribute = xmlHasProp(ref.node, Chars(attributeName));
        // libxml2's xmlHasProp can also return an attribute declaration from a DTD, which the type
        // check refuses.
        if (!attribute || attribute->type != XML_ATTRIBUTE_NODE)
            return S_FALSE;
        const std::optional<std::string_view> single = SingleText(attribute->children);
        std::string joined;
        if (!single)
            joined = TakeXmlText(xmlNodeListGetString(ref.tree->Doc(), attribute->children, 1));
        BSTR bstr = nullptr;
        const HRESULT hr = NewBstr(single ? *single : std::string_view(joined), &bstr);
        if (FAILED(hr))
            return hr;
        value->vt = VT_BSTR;
        value->bstrVal = bstr;
        return S_OK;
    });
}

HRESULT SetAttribute(const NodeRef& ref, BSTR name, const VARIANT& value) noexcept
{
    // A string is used as it is; any other value as its text.
    VARIANT text;
    VariantInit(&text);
    // E.g. VT_I4 42 becomes "42". A conversion failure returns before the lock is taken.
    HRESULT hr = value.vt == VT_BSTR ? S_OK : VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr))
        return hr;
    const BSTR textValue = value.vt == VT_BSTR ? value.bstrVal : text.bstrVal;
    hr = Guarded(ref, [&]() -> HRESULT {
        PrepareLibXml();
        if (ref.node->type != XML_ELEMENT_NODE)
            return E_FAIL;
        const std::string attributeName = Utf8Of(name);
        // With space 0 the name must be an XML Name with no surrounding blanks, so "", "1a" and "a
        // b" are refused.
        if (xmlValidateName(Chars(attributeName), 0) != 0)
            return E_FAIL;
        const std::string attributeValue = Utf8Of(textValue);
        // xmlSetProp replaces the value of an existing attribute of that name or adds a new one.
        return xmlSetProp(ref.node, Chars(attributeName), Chars(attributeValue)) ? S_OK : E_OUTOFMEMORY;
    });
    // Frees the converted string. When value was already a BSTR, text is still VT_EMPTY and
    // nothing is freed.
    VariantClear(&text);
    return hr;
}

HRESULT CreateElement(const std::shared_ptr<XmlTree>& tree, BSTR tagName, IXMLDOMElement** element) noexcept
{
    if (!element)
        return E_INVALIDARG;
    *element = nullptr;
    return Guarded(NodeRef{tree, nullptr}, [&]() -> HRESULT {
        PrepareLibXml();
        const std::string name = Utf8Of(tagName);
        if (xmlValidateName(Chars(name), 0) != 0)
            return E_FAIL;
        // Created for the tree's document but with no parent, so it is in no child list until
        // appended.
        xmlNodePtr node = xmlNewDocNode(tree->Doc(), nullptr, Chars(name), nullptr);
        if (!node)
            return E_OUTOFMEMORY;
        try {
            tree->KeepDetached(node);
        } catch (...) {
            // KeepDetached failed, so nothing else holds the node and it is freed here before the
            // rethrow.
            xmlFreeNode(node);
            throw;
        }
        // Asked for as IXMLDOMElement, which QueryInterface grants because the node is an element.
        return WrapNode(tree, node, IID_IXMLDOMElement, reinterpret_cast<void**>(element));
    });
}

}  // namespace lumo::platform::msxml
