// What the source file of an implementation class needs of the framework, in one include.
#pragma once

#include <vyr/create_instance.h>
#include <vyr/creation_args.h>
#include <vyr/exception.h>
#include <vyr/implements.h>
#include <vyr/manage_exception.h>
#include <vyr/query_interface.h>
#include <vyr/service_locator.h>
#include <vyr/trace.h>
