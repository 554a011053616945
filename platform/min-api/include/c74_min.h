// The object layer externals are written against: `#include "c74_min.h"`.
#pragma once

#include "c74_min_atom.h"
#include "c74_min_attribute.h"
#include "c74_min_buffer.h"
#include "c74_min_logger.h"
#include "c74_min_message.h"
#include "c74_min_object.h"
#include "c74_min_ports.h"
#include "c74_min_wrap.h"
