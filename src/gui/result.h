// The toolkit's yes/no result, which every layer of it returns.
#pragma once

typedef int EG_BOOL;
constexpr EG_BOOL EG_TRUE = 1;
constexpr EG_BOOL EG_FALSE = 0;
