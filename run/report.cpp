#include "run/report.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/printable_name.h"
#include "run/version.h"

namespace quorvex {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void hex_escape(unsigned code, std::string& out) {
  constexpr char digits[] = "0123456789abcdef";
  out += "\\u00";
  out += digits[code >> 4];
  out += digits[code & 0xf];
}

// UTF-8 text as a JSON string: the quote and the backslash escaped, and
// every control character, C0, DEL and C1 (C2 80 to C2 9F), as a \u
// escape, so that none reaches a terminal raw; the rest as it is.
std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += utf8[i];
    } else if (byte < 0x20 || byte == 0x7f) {
      hex_escape(byte, out);
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      hex_escape(next, out);
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out + "\"";
}

// Bytes in base64, with padding.
std::string base64(std::string_view bytes) {
  constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(group >> (18 - 6 * k)) & 0x3f] : '=';
  }
  return out;
}

void string(Writer& w, std::string_view utf8) {
  const std::string s = json_string(utf8);
  w.RawValue(s.data(), s.size(), rapidjson::kStringType);
}

// A name as itself when it decodes in its code page, else as its bytes.
void name(Writer& w, const std::string& s, const dos::Code_page& page) {
  std::string decoded;
  if (page.decode(s, decoded)) return string(w, decoded);
  w.StartObject();
  w.Key("bytes");
  string(w, base64(s));
  w.EndObject();
}

// Other text as it is, when it is plain UTF-8 text: the rule for names
// would change nothing in it but double its backslashes, the separators
// of every DOS path.  Else in the form that rule gives.
void text(Writer& w, const std::string& s) {
  const std::string printable = dos::printable_name(s);
  const bool plain = printable.size() == s.size() + static_cast<std::size_t>(std::count(s.begin(), s.end(), '\\'));
  string(w, plain ? s : printable);
}

void text_or_null(Writer& w, const char* key, const std::optional<std::string>& s) {
  w.Key(key);
  s ? text(w, *s) : static_cast<void>(w.Null());
}

void texts(Writer& w, const char* key, const std::vector<std::string>& list) {
  w.Key(key);
  w.StartArray();
  for (const std::string& s : list) text(w, s);
  w.EndArray();
}

void names_or_null(Writer& w, const char* key, const std::optional<std::vector<std::string>>& list,
                   const dos::Code_page& page) {
  w.Key(key);
  if (!list) {
    w.Null();
    return;
  }
  w.StartArray();
  for (const std::string& s : *list) name(w, s, page);
  w.EndArray();
}

// The files that could not be rows, each with its name and the reason.
void left_out(Writer& w, const std::vector<Left_out>& files) {
  w.Key("left_out");
  w.StartArray();
  for (const Left_out& file : files) {
    w.StartObject();
    w.Key("name");
    name(w, file.name, dos::Code_page::utf8());
    w.Key("reason");
    string(w, file.reason);
    w.EndObject();
  }
  w.EndArray();
}

// A total goes in from its digits: no floating point on the way.
void number_or_null(Writer& w, const char* key, const std::optional<std::string>& digits) {
  w.Key(key);
  if (digits) {
    w.RawValue(digits->data(), digits->size(), rapidjson::kNumberType);
  } else {
    w.Null();
  }
}

const char* end_name(Report::End end) {
  switch (end) {
    case Report::End::complete: return "complete";
    case Report::End::current: return "current";
    case Report::End::stale: return "stale";
    case Report::End::stopped: return "stopped";
  }
  return "stopped";
}

}  // namespace

std::string json_document(const Report& report) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  w.Key("program");
  w.String("quorvex");
  w.Key("version");
  w.String(version);
  text_or_null(w, "list", report.list_arg);
  text_or_null(w, "dir", report.files_arg);
  w.Key("code_page");
  report.code_page ? string(w, report.code_page->name()) : static_cast<void>(w.Null());
  w.Key("mode");
  w.String(report.check ? "check" : "update");
  w.Key("outcome");
  w.String(end_name(report.end));
  w.Key("error_code");
  w.Int(report.error_code);
  texts(w, "message", report.message);
  texts(w, "hints", report.hints);
  number_or_null(w, "bytes", report.bytes);
  number_or_null(w, "files", report.files);
  if (report.check) {
    w.Key("list_holds");
    if (report.list_holds) {
      w.StartObject();
      text_or_null(w, "bytes", report.list_holds->first);
      text_or_null(w, "files", report.list_holds->second);
      w.EndObject();
    } else {
      w.Null();
    }
  }
  if (report.missing_asked) names_or_null(w, "missing", report.missing, report.code_page.value_or(dos::Code_page()));
  if (report.unlisted_asked) names_or_null(w, "unlisted", report.unlisted, dos::Code_page::utf8());
  if (report.cut_short != 0) {
    w.Key("cut_short");
    w.StartObject();
    w.Key("count");
    w.Uint64(report.cut_short);
    names_or_null(w, "first", report.cut_short_first, report.code_page.value_or(dos::Code_page()));
    w.EndObject();
  }
  if (report.added) names_or_null(w, "added", report.added, dos::Code_page::utf8());
  if (report.left_out) left_out(w, *report.left_out);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace quorvex
