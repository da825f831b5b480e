/*
 * Builds an HTML page in memory, with one table per group and one row per entry showing its image,
 * text and XML key, and then writes it to disk in one piece. The names, links and keys taken from
 * the groups pass through html_escape before they join the markup.
 */
#include "halvo/orlen_vale/game_screen/ObjectNamesReport.h"

#include <ios>

#include "halvo/File.h"
#include "halvo/Path.h"

namespace halvo::orlen_vale {

// Works in a single pass, so its own output is not escaped again: "a<b" becomes "a&lt;b", and an
// input of "&lt;" becomes "&amp;lt;".
std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Without groups the page is an empty body; a group without entries still gets its two heading
// rows.
void write_object_names_html(const std::string& path, const std::vector<ObjectNamesGroup>& groups) {
  std::string page = "<HTML><BODY BGCOLOR=EEEEFF>";
  for (const ObjectNamesGroup& group : groups) {
    page += "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>\n";
    page += "<TR> <TD colspan=\"3\"><b align=\"center\"> " + html_escape(group.name) +
            ": </b></TD></TR>";
    page += "<TR>\n<TD> Object Image </TD><TD> Object Name </TD><TD> XML key </TD></TR>";
    for (const ObjectNamesEntry& entry : group.entries) {
      // The link sits inside a quoted attribute, so an unescaped quote in it would end the
      // attribute early.
      page += "<TR>\n<TD><IMG SRC=\"" + html_escape(entry.image_link) + "\"></TD>";
      page += "<TD>" + html_escape(halvo::to_narrow(entry.text)) + "</TD>";
      page += "<TD>" + html_escape(entry.xml_key) + "</TD></TR>";
    }
    page += "</TABLE>";
  }
  page += "</BODY></HTML>";

  halvo::File file;
  // Existing content is dropped. If the file cannot be opened, the function returns without
  // telling the caller.
  if (!file.open(path.c_str(), halvo::to_open_mode(std::ios_base::out | std::ios_base::trunc |
                                                   std::ios_base::binary)))
    return;
  file.write(page.data(), static_cast<int>(page.size()));
  file.close();
}

}  // namespace halvo::orlen_vale
