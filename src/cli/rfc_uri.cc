/*
 * Lets uriparser split the text into ranges and only then decodes each part, so an escaped
 * delimiter stays data and never splits anything. The ranges point into the caller's text, which
 * must stay unchanged until ParseRfcUri has copied them out through TextOf and Decoded. The holder
 * structs own what the library allocates, so an early return needs no cleanup of its own.
 */
#include "cli/rfc_uri.h"

#include <uriparser/Uri.h>

#include <string_view>

namespace quillfen::cli {
namespace {

// A part the URI lacks has null pointers and reads as empty here; where absence matters, as for
// the port, the caller tests the pointer itself.
std::string_view TextOf(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string_view(range.first,
                          static_cast<size_t>(range.afterLast - range.first));
}

// `escaped` with its percent-escapes decoded; nullopt when one decodes to
// a NUL byte, which no client library could pass on.
std::optional<std::string> Decoded(std::string_view escaped) {
  std::string text(escaped);
  // Works in place on the copy and returns the new end, which gives the length: "a%2Fb" shrinks
  // from 5 characters to the 3 of "a/b". Measuring with strlen instead would cut the text at a
  // decoded NUL and hide it from the search below.
  const char* end =
      uriUnescapeInPlaceExA(text.data(), URI_FALSE, URI_BR_DONT_TOUCH);
  text.resize(static_cast<size_t>(end - text.data()));
  if (text.find('\0') != std::string::npos) {
    WipeSecret(text);  // it may be the password
    return std::nullopt;
  }
  return text;
}

// Frees the parser's lists whatever way the parse ends.
struct UriHolder {
  UriUriA uri{};
  ~UriHolder() { uriFreeUriMembersA(&uri); }
};
struct QueryHolder {
  UriQueryListA* list = nullptr;
  ~QueryHolder() { uriFreeQueryListA(list); }
};

Status HoldsNul() {
  return Status::Usage("it holds an escaped NUL byte (%00)");
}

Status ReadQuery(const UriUriA& uri, RfcUri* out) {
  if (uri.query.first == nullptr || uri.query.first == uri.query.afterLast) {
    return Status::Ok();
  }
  QueryHolder query;
  int count = 0;
  if (uriDissectQueryMallocExA(&query.list, &count, uri.query.first,
                               uri.query.afterLast, URI_FALSE,
                               URI_BR_DONT_TOUCH) != URI_SUCCESS) {
    return Status::Usage("it is not a valid URL");
  }
  for (const UriQueryListA* q = query.list; q != nullptr; q = q->next) {
    const std::string key = q->key != nullptr ? q->key : "";
    // A key without "=" comes with a null value, from which a std::string must not be built.
    const std::string value = q->value != nullptr ? q->value : "";
    if (key.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return HoldsNul();
    }
    out->query.emplace_back(key, value);
  }
  return Status::Ok();
}

}  // namespace

Result<RfcUri> ParseRfcUri(const std::string& text) {
  UriHolder holder;
  const char* error_at = nullptr;
  if (uriParseSingleUriA(&holder.uri, text.c_str(), &error_at) != URI_SUCCESS) {
    return Status::Usage("it is not a valid URL");
  }
  const UriUriA& uri = holder.uri;
  RfcUri out;
  const std::string_view user_info = TextOf(uri.userInfo);
  // With no colon, substr(0, npos) takes the whole text as the user and the password is empty.
  // "u:a:b" gives user "u" and password "a:b".
  const size_t colon = user_info.find(':');
  std::optional<std::string> user = Decoded(user_info.substr(0, colon));
  std::optional<std::string> password =
      Decoded(colon == std::string_view::npos ? std::string_view()
                                              : user_info.substr(colon + 1));
  // Done before the check below, so a bad user or host returns with the password already in its
  // Secret.
  if (password) out.password = Secret(std::move(*password));
  std::optional<std::string> host = Decoded(TextOf(uri.hostText));
  if (!user || !password || !host) return HoldsNul();
  out.user = std::move(*user);
  out.host = std::move(*host);
  // Tests presence, not length: "host:" gives an empty port, "host" gives none.
  if (uri.portText.first != nullptr) {
    out.port = std::string(TextOf(uri.portText));
  }
  for (const UriPathSegmentA* s = uri.pathHead; s != nullptr; s = s->next) {
    // Decoded segment by segment, so "/a%2Fb/c" gives "a/b" and "c", not three segments.
    std::optional<std::string> segment = Decoded(TextOf(s->text));
    if (!segment) return HoldsNul();
    out.path.push_back(std::move(*segment));
  }
  QF_RETURN_IF_ERROR(ReadQuery(uri, &out));
  out.has_fragment = uri.fragment.first != nullptr;
  return out;
}

}  // namespace quillfen::cli
