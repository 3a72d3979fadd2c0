// Numbers the BBS stores as text (the port's vector and base address): decimal,
// or hexadecimal after "$", with leading blanks and a sign allowed.
#pragma once

#include <cstdint>
#include <string_view>

namespace records {

// The number's low 16 bits, as the kit's conversion gives them. Anything that
// is not a number (a stray character, a decimal value beyond the signed
// 32-bit range, a hexadecimal one beyond 32 bits, a sign or "$" alone, an
// empty text) gives 0.
std::int16_t numberFromText(std::string_view text);

}  // namespace records
