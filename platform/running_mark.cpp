#include "platform/running_mark.h"

namespace running_mark {

void Hold() {}

} // namespace running_mark
