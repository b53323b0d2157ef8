#include "binding/json_base.h"

#include "binding/member_macros.h"

TCJLink::TCJLink(HostObj cObj, bool ownObj) noexcept
    : TCNRef(Host_CJLink_Upcast(cObj), ownObj, TLevel{}), FCJLinkPtr(cObj) {}
TCJLink::~TCJLink() { DisposeLevel(FCJLinkPtr, Host_delete_CJLink); }
BINDING_TEXT_GET(TCJLink, CJLink, Rel)
BINDING_TEXT_GET(TCJLink, CJLink, Link)

TCJLinks::TCJLinks(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CJLinks_Upcast(cObj), ownObj, TLevel{}), FCJLinksPtr(cObj) {}
TCJLinks::~TCJLinks() { DisposeLevel(FCJLinksPtr, Host_delete_CJLinks); }

TCJsonBase::TCJsonBase(HostObj cObj, bool ownObj) noexcept
    : TCNRef(Host_CJsonBase_Upcast(cObj), ownObj, TLevel{}), FCJsonBasePtr(cObj) {}
TCJsonBase::~TCJsonBase() { DisposeLevel(FCJsonBasePtr, Host_delete_CJsonBase); }
BINDING_TEXT(TCJsonBase, CJsonBase, Id)
BINDING_VALUE_GET(TCJsonBase, CJsonBase, Updated, double)
BINDING_VALUE_GET(TCJsonBase, CJsonBase, Created, double)
