// One source of the version for the resource script and the C++ code.
#pragma once

#define VELLOMAR_VERSION_MAJOR 1
#define VELLOMAR_VERSION_MINOR 0
#define VELLOMAR_VERSION_RELEASE 0
#define VELLOMAR_VERSION_BUILD 1
#define VELLOMAR_VERSION_TEXT "1.0.0.1"
#define VELLOMAR_PRODUCT_NAME "Vellomar"
#define VELLOMAR_COMPANY_NAME "Quarnel"
