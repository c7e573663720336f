#include <Nerova/Base/Common.h>
