#pragma once

#include "CalRecord.h"
#include "Operator.h"
#include "Q7Data.h"

// The operator under the name the workflows were first written against: there is one
// interface, Operator. The complete types of its dialogs come with it for the workflows.
using WorkflowOperator = Operator;
