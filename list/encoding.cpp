/*
 * Chooses the list's code page by feeding its blocks to a UTF-8 check.
 */
#include "list/encoding.h"

#include <string_view>

#include "job/stop.h"
#include "platform/unicode.h"

namespace quorvex {

dos::Code_page list_code_page(Job& job, dos::Stream& list) {
  dos::unicode::Utf8_check check;
  std::string_view bytes;
  while (list.read_block(bytes) && check.add(bytes)) {
  }
  // Tested before the verdict, which would otherwise rest on part of the list.
  if (list.read_error()) stop_reading_list(job);
  return check.well_formed() ? dos::Code_page::utf8() : dos::Code_page();
}

}  // namespace quorvex
