#pragma once
// The numbered-suffix convention of names in the script and dialog files:
// "execute_1", "execute_2" let one list repeat a key of the same type.
#include <string>
#include <string_view>

namespace halvo::mobrin_game {

// True when the text ends in "_" and one or more decimal digits with at
// least one character before the digits: item_12 gives 12, a_007 gives 7;
// 12, item_ and item12 give false. The number goes to `number` when given;
// one too big for int gives the largest int.
bool parse_number_suffix(std::string_view text, int* number = nullptr);
// Cuts such a suffix ("_" and the digits): execute_2 becomes execute;
// execute and 2 stay as they are.
void strip_number_suffix(std::string& text);

}  // namespace halvo::mobrin_game
