#include "run/report.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/printable_name.h"
#include "run/version.h"

namespace quorvex {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void string(Writer& w, const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }

// A name is written as its finding line shows it.
void name(Writer& w, const std::string& s, const dos::Code_page& page) { string(w, dos::printable_name(s, page)); }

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
  w.Key("mode");
  w.String(report.check ? "check" : "update");
  w.Key("outcome");
  w.String(end_name(report.end));
  w.Key("error_code");
  w.Int(report.error_code);
  texts(w, "message", report.message);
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
  if (report.missing_asked) names_or_null(w, "missing", report.missing, report.code_page);
  if (report.unlisted_asked) names_or_null(w, "unlisted", report.unlisted, dos::Code_page::utf8());
  if (report.cut_short != 0) {
    w.Key("cut_short");
    w.StartObject();
    w.Key("count");
    w.Uint64(report.cut_short);
    names_or_null(w, "first", report.cut_short_first, report.code_page);
    w.EndObject();
  }
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace quorvex
