// The free-threaded DOM document 3.0 of the runtime: creation, building, text, parsing,
// XPath selection, and the safety of loading untrusted text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>

#include "ComBSTR.h"
#include "ComPtr.h"
#include "ComVariant.h"

namespace {

using Text = std::u16string;

// A null BSTR gives empty text. The length comes from SysStringLen rather than a search for a
// terminator, so any embedded null characters are kept.
Text TextOf(BSTR text)
{
    return text ? Text(text, SysStringLen(text)) : Text();
}

// These helpers use EXPECT rather than ASSERT because gtest's ASSERT macros return void and cannot
// be used in functions that return a value. On failure they still return, with empty text.
template <class Node>
Text XmlOf(Node* node)
{
    CComBSTR xml;
    EXPECT_EQ(S_OK, node->get_xml(&xml));
    return TextOf(xml);
}

template <class Node>
Text TextContentOf(Node* node)
{
    CComBSTR text;
    EXPECT_EQ(S_OK, node->get_text(&text));
    return TextOf(text);
}

template <class Node>
Text NameOf(Node* node)
{
    CComBSTR name;
    EXPECT_EQ(S_OK, node->get_nodeName(&name));
    return TextOf(name);
}

// Yields null both for a null node and for a node that does not answer IXMLDOMElement. Tests
// compare the result to nullptr to ask whether a node is an element.
CComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node)
{
    CComPtr<IXMLDOMElement> element;
    if (node)
        node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element));
    return element;
}

class XmlDom : public ::testing::Test {
protected:
    // The document is free-threaded, so the test thread joins the multithreaded apartment before
    // any document is created.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        m_document = NewDocument();
        ASSERT_NE(nullptr, m_document);
    }
    // The document must be released while COM is still initialized, so Release comes before
    // CoUninitialize.
    void TearDown() override
    {
        m_document.Release();
        CoUninitialize();
    }

    static CComPtr<IXMLDOMDocument2> NewDocument()
    {
        CComPtr<IXMLDOMDocument2> document;
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FreeThreadedDOMDocument30, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)));
        if (document) {
            EXPECT_EQ(S_OK, document->setProperty(CComBSTR(u"SelectionLanguage"), CComVariant(u"XPath")));
        }
        return document;
    }

    CComPtr<IXMLDOMElement> NewElement(const char16_t* name)
    {
        CComPtr<IXMLDOMElement> element;
        EXPECT_EQ(S_OK, m_document->createElement(CComBSTR(name), &element));
        return element;
    }

    // The text loaded: whether it loaded, with nothing written to the standard error.
    bool Load(IXMLDOMDocument2* document, const Text& xml)
    {
        // loadXML must report success through both values: S_OK with VARIANT_TRUE, or S_FALSE with
        // VARIANT_FALSE. Standard error is captured so that any message printed during parsing
        // fails the test.
        VARIANT_BOOL loaded = VARIANT_TRUE;
        testing::internal::CaptureStderr();
        const HRESULT hr = document->loadXML(CComBSTR(std::u16string_view(xml)), &loaded);
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(loaded == VARIANT_TRUE ? S_OK : S_FALSE, hr);
        return loaded == VARIANT_TRUE;
    }
    bool Load(const Text& xml) { return Load(m_document, xml); }

    // SUCCEEDED also accepts S_FALSE, which selectSingleNode returns when nothing matches. In that
    // case node stays null, so callers test for nullptr rather than for an error.
    CComPtr<IXMLDOMNode> Select(IXMLDOMNode* from, const char16_t* query)
    {
        CComPtr<IXMLDOMNode> node;
        EXPECT_TRUE(SUCCEEDED(from->selectSingleNode(CComBSTR(query), &node)));
        return node;
    }

    CComPtr<IXMLDOMDocument2> m_document;
};

// The mapping is checked both ways: the program id to the class id, and the class id back to the
// program id. ProgIDFromCLSID allocates the returned string with the task allocator, so
// CoTaskMemFree releases it.
TEST_F(XmlDom, ProgramIdAndClassIdAreTheWindowsOnes)
{
    CLSID clsid = CLSID_NULL;
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Msxml2.FreeThreadedDOMDocument.3.0", &clsid));
    EXPECT_TRUE(clsid == CLSID_FreeThreadedDOMDocument30);
    const CLSID expected = {0xF5078F33, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
    EXPECT_TRUE(clsid == expected);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_FreeThreadedDOMDocument30, &progId));
    EXPECT_EQ(Text(progId), u"Msxml2.FreeThreadedDOMDocument.3.0");
    CoTaskMemFree(progId);
}

// In attribute values the quote, <, & and > are escaped and the tab becomes &#9;. In text content
// < and & are escaped, \r becomes &#13; and \n is kept. Non-ASCII characters are written as
// themselves. The integer attribute 1 is written as "1".
TEST_F(XmlDom, BuiltDocumentIsOneLineEndedByCrLf)
{
    CComPtr<IXMLDOMElement> item = NewElement(u"item");
    ASSERT_EQ(S_OK, item->setAttribute(CComBSTR(u"progid"), CComVariant(u"A::B")));
    CComPtr<IXMLDOMElement> property = NewElement(u"property");
    ASSERT_EQ(S_OK, property->setAttribute(CComBSTR(u"changed"), CComVariant(1)));
    ASSERT_EQ(S_OK, property->setAttribute(CComBSTR(u"name"), CComVariant(u"a\"<&>\tb")));
    ASSERT_EQ(S_OK, property->put_text(CComBSTR(u"x < y & \u00e9\u20ac\r\n")));
    ASSERT_EQ(S_OK, item->appendChild(property, nullptr));
    ASSERT_EQ(S_OK, item->appendChild(NewElement(u"empty"), nullptr));
    ASSERT_EQ(S_OK, m_document->appendChild(item, nullptr));

    const Text element = u"<item progid=\"A::B\"><property changed=\"1\" name=\"a&quot;&lt;&amp;&gt;&#9;b\">"
                         u"x &lt; y &amp; \u00e9\u20ac&#13;\n</property><empty/></item>";
    // Only the document's xml ends with CRLF after the root. The element's own xml has no line
    // end.
    EXPECT_EQ(XmlOf(m_document.p), element + u"\r\n");
    EXPECT_EQ(XmlOf(item.p), element);

    // What was written reads back the same.
    CComPtr<IXMLDOMDocument2> copy = NewDocument();
    ASSERT_TRUE(Load(copy, XmlOf(m_document.p)));
    EXPECT_EQ(XmlOf(copy.p), element + u"\r\n");
    CComVariant name;
    // Reading the attribute back undoes every escape, giving the original a"<&>\tb.
    ASSERT_EQ(S_OK, AsElement(Select(copy, u"/item/property"))->getAttribute(CComBSTR(u"name"), &name));
    EXPECT_EQ(TextOf(name.bstrVal), u"a\"<&>\tb");
}

// A document accepts a second root element only by failing. A name containing spaces is refused
// when the element is created.
TEST_F(XmlDom, DocumentHoldsOneElement)
{
    ASSERT_EQ(S_OK, m_document->appendChild(NewElement(u"a"), nullptr));
    EXPECT_EQ(E_FAIL, m_document->appendChild(NewElement(u"b"), nullptr));
    CComPtr<IXMLDOMElement> bad;
    EXPECT_EQ(E_FAIL, m_document->createElement(CComBSTR(u"not a name"), &bad));
}

TEST_F(XmlDom, NodeCannotGoInsideItself)
{
    CComPtr<IXMLDOMElement> outer = NewElement(u"outer");
    CComPtr<IXMLDOMElement> inner = NewElement(u"inner");
    ASSERT_EQ(S_OK, outer->appendChild(inner, nullptr));
    // The tree may not become a cycle: a child cannot take its ancestor, and a node cannot take
    // itself. Both attempts fail and leave the tree unchanged.
    EXPECT_EQ(E_FAIL, inner->appendChild(outer, nullptr));
    EXPECT_EQ(E_FAIL, outer->appendChild(outer, nullptr));
    EXPECT_EQ(XmlOf(outer.p), u"<outer><inner/></outer>");
}

TEST_F(XmlDom, ElementFromAnotherDocumentIsCopiedIn)
{
    CComPtr<IXMLDOMDocument2> scratch = NewDocument();
    ASSERT_TRUE(Load(scratch, u"<item x=\"1\"><property>v</property></item>"));
    CComPtr<IXMLDOMElement> nested;
    ASSERT_EQ(S_OK, scratch->get_documentElement(&nested));
    CComPtr<IXMLDOMElement> property = NewElement(u"property");
    CComPtr<IXMLDOMNode> appended;
    ASSERT_EQ(S_OK, property->appendChild(nested, &appended));
    // The scratch document is parsed anew while the copy lives on.
    ASSERT_TRUE(Load(scratch, u"<other/>"));
    // Neither the copied subtree nor nested itself changes when scratch is reloaded.
    EXPECT_EQ(XmlOf(property.p), u"<property><item x=\"1\"><property>v</property></item></property>");
    EXPECT_EQ(XmlOf(appended.p), u"<item x=\"1\"><property>v</property></item>");
    EXPECT_EQ(XmlOf(nested.p), u"<item x=\"1\"><property>v</property></item>");
}

TEST_F(XmlDom, SelectsByXPath)
{
    // The XML declaration and the comment are not elements. They add nothing to the two properties
    // matched by /item/property.
    ASSERT_TRUE(Load(u"<?xml version=\"1.0\"?>\r\n<item progid=\"p\"><property name=\"a\">1</property>"
                     u"<!-- c --><property name=\"b\"><item/>text</property><other/></item>"));
    CComPtr<IXMLDOMNode> root = Select(m_document, u"/item");
    ASSERT_NE(nullptr, AsElement(root));
    EXPECT_EQ(NameOf(root.p), u"item");
    EXPECT_EQ(nullptr, Select(m_document, u"/enum"));

    CComPtr<IXMLDOMNodeList> properties;
    ASSERT_EQ(S_OK, m_document->selectNodes(CComBSTR(u"/item/property"), &properties));
    LONG length = 0;
    ASSERT_EQ(S_OK, properties->get_length(&length));
    ASSERT_EQ(2, length);
    CComPtr<IXMLDOMNode> second;
    ASSERT_EQ(S_OK, properties->get_item(1, &second));
    CComPtr<IXMLDOMNode> beyond;
    // An index past the end is not an error. It gives S_FALSE with a null node.
    EXPECT_EQ(S_FALSE, properties->get_item(2, &beyond));
    EXPECT_EQ(nullptr, beyond);

    // The relative query "*" selects child elements only. The first property holds only the text
    // 1, so it has no match.
    CComPtr<IXMLDOMNode> child = Select(second, u"*");
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(XmlOf(child.p), u"<item/>");
    CComPtr<IXMLDOMNode> first;
    ASSERT_EQ(S_OK, properties->get_item(0, &first));
    EXPECT_EQ(nullptr, Select(first, u"*"));
    EXPECT_EQ(TextContentOf(first.p), u"1");

    CComPtr<IXMLDOMNode> missing;
    // A malformed XPath expression fails outright instead of returning S_FALSE.
    EXPECT_TRUE(FAILED(m_document->selectSingleNode(CComBSTR(u"/item["), &missing)));
}

TEST_F(XmlDom, ElementsAnswerTheirNamespace)
{
    // b inherits the default namespace urn:d. p:c takes urn:p through its prefix. xmlns="" removes
    // the default namespace from d.
    ASSERT_TRUE(Load(u"<a xmlns=\"urn:d\"><b/><p:c xmlns:p=\"urn:p\"/><d xmlns=\"\"/></a>"));
    const std::pair<const char16_t*, const char16_t*> expected[] = {
        {u"/*", u"urn:d"}, {u"/*/*[1]", u"urn:d"}, {u"/*/*[2]", u"urn:p"}, {u"/*/*[3]", nullptr}};
    for (const auto& [path, uri] : expected) {
        CComPtr<IXMLDOMNode> node = Select(m_document, path);
        // Each char16_t is narrowed to char, which keeps these ASCII paths readable in failure
        // messages.
        const std::string where(path, path + std::char_traits<char16_t>::length(path));
        ASSERT_NE(nullptr, node) << where;
        CComBSTR answered;
        // A node without a namespace answers S_FALSE with a null BSTR, not S_OK with an empty
        // string. The document node answers the same way below.
        EXPECT_EQ(uri ? S_OK : S_FALSE, node->get_namespaceURI(&answered)) << where;
        EXPECT_TRUE(TextOf(answered) == (uri ? Text(uri) : Text())) << where;
        EXPECT_EQ(uri == nullptr, answered.m_str == nullptr) << where;
    }
    CComBSTR ofDocument;
    EXPECT_EQ(S_FALSE, m_document->get_namespaceURI(&ofDocument));
    EXPECT_EQ(nullptr, ofDocument.m_str);
}

TEST_F(XmlDom, ChildNodesKeepEveryKind)
{
    // Text, comments and processing instructions all remain child nodes. Their names are "#text"
    // and "#comment", and a processing instruction is named by its target, here "pi".
    ASSERT_TRUE(Load(u"<enum><item/>text<!-- c --><?pi data?><foo/></enum>"));
    CComPtr<IXMLDOMElement> root;
    ASSERT_EQ(S_OK, m_document->get_documentElement(&root));
    CComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(S_OK, root->get_childNodes(&children));
    LONG length = 0;
    ASSERT_EQ(S_OK, children->get_length(&length));
    const std::pair<DOMNodeType, Text> expected[] = {{NODE_ELEMENT, u"item"},
                                                     {NODE_TEXT, u"#text"},
                                                     {NODE_COMMENT, u"#comment"},
                                                     {NODE_PROCESSING_INSTRUCTION, u"pi"},
                                                     {NODE_ELEMENT, u"foo"}};
    ASSERT_EQ(static_cast<LONG>(std::size(expected)), length);
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> child;
        ASSERT_EQ(S_OK, children->get_item(i, &child));
        DOMNodeType type = NODE_INVALID;
        ASSERT_EQ(S_OK, child->get_nodeType(&type));
        EXPECT_EQ(type, expected[i].first) << i;
        EXPECT_EQ(NameOf(child.p), expected[i].second) << i;
        // Only elements answer the element interface.
        EXPECT_EQ(type == NODE_ELEMENT, AsElement(child) != nullptr) << i;
    }
}

TEST_F(XmlDom, AbsentAttributeIsNotAString)
{
    ASSERT_TRUE(Load(u"<item guid=\"\"/>"));
    CComPtr<IXMLDOMElement> root;
    ASSERT_EQ(S_OK, m_document->get_documentElement(&root));
    CComVariant value;
    // A missing attribute gives S_FALSE and VT_NULL. An attribute that is present but empty gives
    // S_OK and an empty BSTR, so callers can tell the two apart.
    EXPECT_EQ(S_FALSE, root->getAttribute(CComBSTR(u"itemtype"), &value));
    EXPECT_EQ(VT_NULL, value.vt);
    CComVariant empty;
    EXPECT_EQ(S_OK, root->getAttribute(CComBSTR(u"guid"), &empty));
    ASSERT_EQ(VT_BSTR, empty.vt);
    EXPECT_EQ(TextOf(empty.bstrVal), u"");
}

// An element or attribute of one text child is read in place; any other is joined. Both read
// entities and character references as the characters they stand for.
TEST_F(XmlDom, TextsReadTheSameWhetherOneNodeOrMany)
{
    // Case four joins "one", the nested "two" and "three" into "onetwothree". In case three the
    // CDATA section contributes <b> literally. In case five the comment contributes nothing, so
    // only é remains.
    const struct {
        Text xml;
        Text text;
        Text attribute;
    } cases[] = {
        {u"<e a=\"v\">plain</e>", u"plain", u"v"},
        {u"<e a=\"x &amp; &#x263A;\">x &lt; &#x263A;</e>", u"x < \u263A", u"x & \u263A"},
        {u"<e a=\"\">a<![CDATA[<b>]]>c</e>", u"a<b>c", u""},
        {u"<e a=\"1\">one<f>two</f>three</e>", u"onetwothree", u"1"},
        {u"<e a=\"\xE9\"><!-- c -->\xE9</e>", u"\xE9", u"\xE9"},
    };
    for (const auto& c : cases) {
        // m_document is reloaded for each case, and every load replaces the previous tree.
        ASSERT_TRUE(Load(c.xml));
        CComPtr<IXMLDOMElement> root;
        ASSERT_EQ(S_OK, m_document->get_documentElement(&root));
        EXPECT_EQ(TextContentOf(root.p), c.text);
        CComVariant attribute;
        ASSERT_EQ(S_OK, root->getAttribute(CComBSTR(u"a"), &attribute));
        ASSERT_EQ(VT_BSTR, attribute.vt);
        EXPECT_EQ(TextOf(attribute.bstrVal), c.attribute);
    }
}

// Texts are read back whole wherever their ASCII gives way: the conversions take ASCII a block
// at a time, and the parser reads the document a few thousand bytes at a time.
TEST_F(XmlDom, TextsReadBackWhereverTheirAsciiEnds)
{
    // The three ranges surround the sizes at which blocks and reads change, so the first character
    // outside ASCII falls at many offsets within a block.
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 17; ++length)
        lengths.push_back(length);
    for (size_t length = 3985; length <= 4010; ++length)
        lengths.push_back(length);
    for (size_t length = 8180; length <= 8200; ++length)
        lengths.push_back(length);
    for (const size_t asciiLength : lengths) {
        // é is outside ASCII, and U+1F600 takes two UTF-16 units as a surrogate pair. The trailing
        // z checks that reading continues correctly after the pair.
        const Text text = Text(asciiLength, u'a') + u"\u00E9\U0001F600z";
        ASSERT_TRUE(Load(u"<a>" + text + u"</a>")) << asciiLength;
        CComPtr<IXMLDOMElement> root;
        ASSERT_EQ(S_OK, m_document->get_documentElement(&root));
        EXPECT_TRUE(TextContentOf(root.p) == text) << asciiLength;
    }
}

TEST_F(XmlDom, WhiteSpaceAtTheEndsKeptOnlyWhenPreserved)
{
    // Without preserveWhiteSpace, text nodes that hold only white space are dropped and get_text
    // trims the ends. The xml output still keeps the inner text, with \r\n turned into \n by the
    // parser.
    const Text xml = u"<item>\n  <property>  two words \r\n</property>\n</item>";
    ASSERT_TRUE(Load(xml));
    EXPECT_EQ(TextContentOf(Select(m_document, u"/item/property").p), u"two words");
    EXPECT_EQ(XmlOf(m_document.p), u"<item><property>  two words \n</property></item>\r\n");

    // With preservation, the white-space text nodes and the untrimmed text both survive the
    // reload.
    ASSERT_EQ(S_OK, m_document->put_preserveWhiteSpace(VARIANT_TRUE));
    ASSERT_TRUE(Load(xml));
    EXPECT_EQ(TextContentOf(Select(m_document, u"/item/property").p), u"  two words \n");
    EXPECT_EQ(XmlOf(m_document.p), u"<item>\n  <property>  two words \n</property>\n</item>\r\n");
}

TEST_F(XmlDom, AcceptsTheSafetyPropertiesOfMsxml)
{
    EXPECT_EQ(S_OK, m_document->setProperty(CComBSTR(u"ProhibitDTD"), CComVariant(true)));
    EXPECT_EQ(S_OK, m_document->setProperty(CComBSTR(u"ResolveExternals"), CComVariant(false)));
    EXPECT_EQ(S_OK, m_document->setProperty(CComBSTR(u"MaxElementDepth"), CComVariant(3)));
    EXPECT_EQ(S_OK, m_document->put_resolveExternals(VARIANT_FALSE));
    // Unknown property names are refused, and SelectionLanguage accepts XPath but not SQL.
    EXPECT_EQ(E_FAIL, m_document->setProperty(CComBSTR(u"NoSuchProperty"), CComVariant(1)));
    EXPECT_EQ(E_FAIL, m_document->setProperty(CComBSTR(u"SelectionLanguage"), CComVariant(u"SQL")));
    CComVariant depth;
    ASSERT_EQ(S_OK, m_document->getProperty(CComBSTR(u"MaxElementDepth"), &depth));
    EXPECT_EQ(VT_I4, depth.vt);
    EXPECT_EQ(3, depth.lVal);

    // With a depth limit of 3, a, b and c form three levels and load. Adding d makes four levels,
    // so that load fails.
    EXPECT_TRUE(Load(u"<a><b><c/></b></a>"));
    EXPECT_FALSE(Load(u"<a><b><c><d/></c></b></a>"));
}

// Nested(2) gives "<a><a></a></a>". A depth of 0 gives empty text, which the "empty" case also
// covers.
Text Nested(int depth)
{
    Text xml;
    for (int i = 0; i < depth; ++i)
        xml += u"<a>";
    for (int i = 0; i < depth; ++i)
        xml += u"</a>";
    return xml;
}

// Each ends in a failed load, quickly, reading no file and printing nothing.
TEST_F(XmlDom, UntrustedTextFailsInOrder)
{
    // The cases run in order against the same document. Each failed load must therefore leave no
    // root and empty xml, even after an earlier case.
    const std::pair<const char*, Text> cases[] = {
        {"empty", u""},
        {"no element", u"<?xml version=\"1.0\"?>"},
        {"malformed", u"<item><property></item>"},
        {"truncated", u"<item progid=\"LumoItemsLib::LumoItem\"><property name="},
        {"two roots", u"<a/><b/>"},
        {"invalid character", u"<a>\x01</a>"},
        {"undeclared entity", u"<a>&nope;</a>"},
        {"billion laughs", u"<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;\">"
                           u"<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><lolz>&lol3;</lolz>"},
        {"external entity", u"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"},
        {"external DTD", u"<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/none.dtd\"><a/>"},
        {"parameter entity", u"<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><a/>"},
        {"ten thousand levels", Nested(10000)},
    };
    // The external cases point at a local file and at a closed local port, so any attempt to
    // resolve them would be a file read or a network connect instead of a quick failure.
    for (const auto& [what, xml] : cases) {
        EXPECT_FALSE(Load(xml)) << what;
        CComPtr<IXMLDOMElement> root;
        EXPECT_EQ(S_FALSE, m_document->get_documentElement(&root)) << what;
        EXPECT_EQ(nullptr, root) << what;
        EXPECT_EQ(XmlOf(m_document.p), u"") << what;
    }
    // The default depth limit is far above what documents of items need.
    EXPECT_TRUE(Load(Nested(1000)));
}

// The text is already decoded: a declared encoding does not apply to it.
TEST_F(XmlDom, DeclaredEncodingIsIgnored)
{
    // The declaration names ISO-8859-1, but the é and the CJK character still read back unchanged.
    // The xml output also omits the declaration.
    ASSERT_TRUE(Load(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00e9\u4e2d</a>"));
    EXPECT_EQ(TextContentOf(Select(m_document, u"/a").p), u"\u00e9\u4e2d");
    ASSERT_TRUE(Load(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a>"));
    EXPECT_EQ(XmlOf(m_document.p), u"<a>x</a>\r\n");
}

TEST_F(XmlDom, LargeTextLoads)
{
    // The text holds 30 × 1024 × 1024 = 31,457,280 characters. Only the sizes are compared.
    const Text big(30 * 1024 * 1024, u'A');
    ASSERT_TRUE(Load(u"<property type=\"base64binary\">" + big + u"</property>"));
    EXPECT_EQ(TextContentOf(Select(m_document, u"/property").p).size(), big.size());
}

TEST_F(XmlDom, DocumentDiesAfterItsNodes)
{
    // node is declared outside the block so it outlives the document, which is released at the
    // closing brace. The element created there but never appended is released in that scope as
    // well.
    CComPtr<IXMLDOMNode> node;
    {
        CComPtr<IXMLDOMDocument2> document = NewDocument();
        ASSERT_TRUE(Load(document, u"<a><b>kept</b></a>"));
        node = Select(document, u"/a/b");
        CComPtr<IXMLDOMElement> detached;
        ASSERT_EQ(S_OK, document->createElement(CComBSTR(u"never-added"), &detached));
    }
    EXPECT_EQ(XmlOf(node.p), u"<b>kept</b>");
    // Text replaced under a node shown elsewhere leaves that node alive.
    CComPtr<IXMLDOMNode> text;
    // put_text replaces node's children. The old text node stays alive with its old value, while
    // node shows the new text.
    ASSERT_EQ(S_OK, node->get_firstChild(&text));
    ASSERT_EQ(S_OK, node->put_text(CComBSTR(u"new")));
    EXPECT_EQ(XmlOf(text.p), u"kept");
    EXPECT_EQ(XmlOf(node.p), u"<b>new</b>");
}

}  // namespace
