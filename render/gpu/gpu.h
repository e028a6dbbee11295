#pragma once
// The project's GPU layer over Dawn's C API. Include this (never webgpu.h) outside render/gpu.
#include "render/gpu/commands.h"
#include "render/gpu/device.h"
#include "render/gpu/error.h"
#include "render/gpu/instance.h"
#include "render/gpu/pipeline.h"
#include "render/gpu/readback.h"
#include "render/gpu/resources.h"
#include "render/gpu/surface.h"
#include "render/gpu/types.h"
