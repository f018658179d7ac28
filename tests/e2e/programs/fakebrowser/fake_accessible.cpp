#include "fake_accessible.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Defined here: MinGW's import library gives IID_IAccessible the bytes of an import thunk.
constexpr GUID kIidAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

std::wstring Widen(const std::string& text) {
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

struct TTree;

bool IsSelf(VARIANT child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

VARIANT Self() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

// One object of the tree. Objects are never freed: the tree lives as long as the process, and
// a reader's references may outlive the window.
class TNode final : public IAccessible, public IOleWindow {
public:
    TNode(TTree& tree, TNode* parent, LONG role, std::wstring name, bool page)
        : tree_(tree), parent_(parent), role_(role), name_(std::move(name)), page_(page) {}

    std::vector<TNode*> Children;
    HWND Window = nullptr;  // set for the node of a child window: IOleWindow tells it
    bool Field = false;

    // Whether a call on this node reaches the page: any call below a document or a child
    // window's node; on those two, the calls that go down into them.
    bool InPage() const { return page_; }
    bool EntersPage() const { return page_ || role_ == ROLE_SYSTEM_DOCUMENT || Window != nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidAccessible)
            *out = static_cast<IAccessible*>(this);
        else if (riid == IID_IOleWindow && Window != nullptr)
            *out = static_cast<IOleWindow*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return refs_ > 1 ? --refs_ : 1; }

    // IDispatch: not offered; readers use the accessible methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* wnd) override {
        *wnd = Window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return Nothing(child, out, "get_accDescription");
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
        return Nothing(child, out, "get_accHelp");
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        Told("get_accHelpTopic");
        *file = nullptr;
        *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        return Nothing(child, out, "get_accKeyboardShortcut");
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        Told("get_accFocus");
        VariantInit(out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        Told("get_accSelection");
        VariantInit(out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        return Nothing(child, out, "get_accDefaultAction");
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override {
        Told("accSelect");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* w, LONG* h, VARIANT) override {
        Told("accLocation");
        *x = *y = *w = *h = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* out) override {
        if (EntersPage())
            Told("accNavigate", true);
        VariantInit(out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG, LONG, VARIANT* out) override {
        Told("accHitTest");
        VariantInit(out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override {
        Told("accDoDefaultAction");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Tells the tree of a call into the page: one on a node of the page, or (always) one that
    // goes down into it.
    void Told(const char* method, bool always = false);
    TNode* ChildById(VARIANT child, const char* method);
    HRESULT Nothing(VARIANT child, BSTR* out, const char* method) {
        Told(method);
        *out = nullptr;
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF ? S_FALSE : E_INVALIDARG;
    }

    TTree& tree_;
    TNode* parent_;
    LONG role_;
    std::wstring name_;
    bool page_;
    ULONG refs_ = 1;
};

struct TTree {
    TAccessibleSpec Spec;
    std::function<std::string()> Value;
    std::function<void(const char*)> PageCall;
    std::vector<std::unique_ptr<TNode>> Nodes;
    HWND Window = nullptr;

    // Unnamed by default: GCC 12's link-time pass takes a std::wstring made from L"" for a short
    // read.
    TNode* Add(TNode* parent, LONG role, const std::wstring& name = std::wstring()) {
        const bool page = parent != nullptr && parent->EntersPage();
        Nodes.push_back(std::make_unique<TNode>(*this, parent, role, name, page));
        TNode* node = Nodes.back().get();
        if (parent)
            parent->Children.push_back(node);
        return node;
    }
    // count nodes below parent, as rows of a few cells each.
    void Fill(TNode* parent, int count, LONG role, const wchar_t* name) {
        for (int added = 0; added < count;) {
            TNode* row = Add(parent, ROLE_SYSTEM_GROUPING);
            ++added;
            for (int cell = 0; cell < 4 && added < count; ++cell, ++added)
                Add(row, role, name);
        }
    }
};

void TNode::Told(const char* method, bool always) {
    if (page_ || always)
        tree_.PageCall(method);
}

HRESULT TNode::get_accParent(IDispatch** parent) {
    Told("get_accParent");
    *parent = nullptr;
    if (!parent_)
        return S_FALSE;
    parent_->AddRef();
    *parent = static_cast<IAccessible*>(parent_);
    return S_OK;
}

HRESULT TNode::get_accChildCount(LONG* count) {
    if (EntersPage())
        Told("get_accChildCount", true);
    *count = static_cast<LONG>(Children.size());
    return S_OK;
}

HRESULT TNode::get_accChild(VARIANT child, IDispatch** out) {
    if (EntersPage())
        Told("get_accChild", true);
    *out = nullptr;
    if (child.vt != VT_I4 || child.lVal < 1 || static_cast<size_t>(child.lVal) > Children.size())
        return E_INVALIDARG;
    TNode* node = Children[static_cast<size_t>(child.lVal - 1)];
    node->AddRef();
    *out = static_cast<IAccessible*>(node);
    return S_OK;
}

// A question about a direct child by its child id, answered as Chrome and Firefox do: by the
// child itself. Null when child names this node or no child.
TNode* TNode::ChildById(VARIANT child, const char* method) {
    if (IsSelf(child) || child.vt != VT_I4 || child.lVal < 1 ||
        static_cast<size_t>(child.lVal) > Children.size())
        return nullptr;
    if (EntersPage())
        Told(method, true);
    return Children[static_cast<size_t>(child.lVal - 1)];
}

HRESULT TNode::get_accName(VARIANT child, BSTR* name) {
    if (TNode* node = ChildById(child, "get_accName"))
        return node->get_accName(Self(), name);
    Told("get_accName");
    *name = nullptr;
    if (!IsSelf(child))
        return E_INVALIDARG;
    *name = SysAllocString(name_.c_str());
    return S_OK;
}

HRESULT TNode::get_accValue(VARIANT child, BSTR* value) {
    if (TNode* node = ChildById(child, "get_accValue"))
        return node->get_accValue(Self(), value);
    Told("get_accValue");
    *value = nullptr;
    if (!IsSelf(child))
        return E_INVALIDARG;
    if (!Field)
        return S_FALSE;
    *value = SysAllocString(Widen(tree_.Value()).c_str());
    return S_OK;
}

HRESULT TNode::get_accRole(VARIANT child, VARIANT* role) {
    if (TNode* node = ChildById(child, "get_accRole"))
        return node->get_accRole(Self(), role);
    Told("get_accRole");
    VariantInit(role);
    if (!IsSelf(child))
        return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = role_;
    return S_OK;
}

HRESULT TNode::get_accState(VARIANT child, VARIANT* state) {
    if (TNode* node = ChildById(child, "get_accState"))
        return node->get_accState(Self(), state);
    Told("get_accState");
    VariantInit(state);
    if (!IsSelf(child))
        return E_INVALIDARG;
    LONG bits = STATE_SYSTEM_FOCUSABLE;
    if (Field) {
        if (tree_.Spec.ReadOnly)
            bits |= STATE_SYSTEM_READONLY;
        if (tree_.Spec.Focused)
            bits |= STATE_SYSTEM_FOCUSED;
    }
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
}

// The browser's texts in its language: the field's name is not how a reader may know it.
struct TNames {
    const wchar_t* Back;
    const wchar_t* Reload;
    const wchar_t* Field;
    const wchar_t* Tabs;
    const wchar_t* Bookmarks;
    const wchar_t* Menu;
};

TNames NamesOf(const std::string& language) {
    if (language == "de")
        return {L"Zur\u00fcck", L"Neu laden",         L"Adress- und Suchleiste",
                L"Tableiste",   L"Lesezeichenleiste", L"Google Chrome anpassen und einstellen"};
    if (language == "fr")
        return {L"Pr\u00e9c\u00e9dent",
                L"Actualiser",
                L"Saisir un terme \u00e0 rechercher ou une adresse",
                L"Onglets",
                L"Barre personnelle",
                L"Ouvrir le menu"};
    return {L"Back",      L"Reload",    L"Address and search bar",
            L"Tab strip", L"Bookmarks", L"Customize and control"};
}

void AddPage(TTree& tree, TNode* parent, HWND pageWindow, int nodes) {
    // The page's child window, as the browser's tree shows it, and the page's document.
    TNode* window = tree.Add(parent, ROLE_SYSTEM_WINDOW);
    window->Window = pageWindow;
    tree.Fill(window, 10, ROLE_SYSTEM_STATICTEXT, L"page");
    TNode* document = tree.Add(parent, ROLE_SYSTEM_DOCUMENT, L"Example page");
    // The page has text boxes of its own, which must never be taken for the address.
    tree.Fill(document, nodes / 2, ROLE_SYSTEM_TEXT, L"page text box");
    tree.Fill(document, nodes - nodes / 2, ROLE_SYSTEM_LINK, L"page link");
}

// The tool bar with the address field (none in an app window) and the buttons around it.
void AddToolBar(TTree& tree, TNode* parent, const TNames& names, bool withField) {
    TNode* bar = tree.Add(parent, ROLE_SYSTEM_TOOLBAR);
    tree.Add(bar, ROLE_SYSTEM_PUSHBUTTON, names.Back);
    tree.Add(bar, ROLE_SYSTEM_PUSHBUTTON, names.Reload);
    if (withField) {
        TNode* location = tree.Add(bar, ROLE_SYSTEM_GROUPING);
        tree.Add(location, ROLE_SYSTEM_PUSHBUTTON);
        TNode* field = tree.Add(location, ROLE_SYSTEM_TEXT, names.Field);
        field->Field = true;
        tree.Add(location, ROLE_SYSTEM_PUSHBUTTON);
    }
    TNode* extensions = tree.Add(bar, ROLE_SYSTEM_GROUPING);
    tree.Fill(extensions, 8, ROLE_SYSTEM_PUSHBUTTON, L"extension");
    tree.Add(bar, ROLE_SYSTEM_BUTTONMENU, names.Menu);
}

}  // namespace

IAccessible* BuildAccessibleTree(const TAccessibleSpec& spec, HWND window, HWND pageWindow,
                                 std::function<std::string()> value,
                                 std::function<void(const char*)> pageCall) {
    auto* tree = new TTree{spec, std::move(value), std::move(pageCall), {}, window};
    const TNames names = NamesOf(spec.Names);
    TNode* root = tree->Add(nullptr, ROLE_SYSTEM_CLIENT);
    const int rest = spec.InterfaceNodes > 40 ? spec.InterfaceNodes - 40 : 0;
    if (spec.Shape == "firefox") {
        // Firefox: the page first, the address field deep in its tool box.
        AddPage(*tree, root, pageWindow, spec.PageNodes);
        TNode* toolbox = tree->Add(root, ROLE_SYSTEM_GROUPING);
        TNode* tabs = tree->Add(toolbox, ROLE_SYSTEM_PAGETABLIST, names.Tabs);
        tree->Fill(tabs, rest / 2, ROLE_SYSTEM_PAGETAB, L"tab");
        TNode* navigation = tree->Add(toolbox, ROLE_SYSTEM_GROUPING);
        AddToolBar(*tree, tree->Add(navigation, ROLE_SYSTEM_GROUPING), names, true);
        tree->Fill(tree->Add(toolbox, ROLE_SYSTEM_TOOLBAR, names.Bookmarks), rest - rest / 2,
                   ROLE_SYSTEM_PUSHBUTTON, L"bookmark");
    } else {
        // Chrome and the other Chromium browsers (and an app window without a field): tab strip,
        // tool bar, bookmarks, then the page.
        TNode* tabs = tree->Add(root, ROLE_SYSTEM_PAGETABLIST, names.Tabs);
        tree->Fill(tabs, rest / 2, ROLE_SYSTEM_PAGETAB, L"tab");
        AddToolBar(*tree, root, names, spec.Shape != "app");
        tree->Fill(tree->Add(root, ROLE_SYSTEM_TOOLBAR, names.Bookmarks), rest - rest / 2,
                   ROLE_SYSTEM_PUSHBUTTON, L"bookmark");
        AddPage(*tree, tree->Add(root, ROLE_SYSTEM_PANE), pageWindow, spec.PageNodes);
    }
    return static_cast<IAccessible*>(root);
}

const char* PageWindowClass(const std::string& shape) {
    return shape == "firefox" ? "MozillaContentWindowClass" : "Chrome_RenderWidgetHostHWND";
}
