#include "media/decoder_lock.h"
