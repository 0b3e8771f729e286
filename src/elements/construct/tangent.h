#pragma once
// What the tangent circle and arc tools share: the element a click picks as the object to
// touch ("接物"), and the six constructions that turn picked elements and the points of
// the picks into a circle touching them. A construction reads its elements as whole
// carriers (an arc as its circle, an elliptic arc as its ellipse), takes one segment of a
// polyline as a line, and answers non-zero with its outputs written, or 0 with nothing
// written. The elements are only read and never kept.
#include "geometry/point.h"
#include "platform/types.h"

class CVecElement;
class CVecList;

// The element of the list nearest p, however far, on a visible layer, and its point
// nearest p; guidelines take part only while showGuides is set. FALSE when nothing
// answers (an empty list, hidden layers, only texts and the like).
BOOL PickTangentElement(CVecList& list, BOOL showGuides, const CDPoint& p, CVecElement** element,
                        CDPoint* nearest);

// The circle about centre touching the element: of the element's candidate touch points,
// the one nearest the pick.
int DispatchCenterTangent(const CDPoint& centre, const CDPoint& pick, const CVecElement* element,
                          double* radius, CDPoint* touch);
// The circle of the radius touching the element near touch and passing through through.
int DispatchRadiusTangentPoint(double radius, const CDPoint& touch, const CDPoint& through,
                               const CVecElement* element, CDPoint* centre);
// The circle of the radius touching both elements near their touch points.
int DispatchRadiusTwoTangents(double radius, const CDPoint& touch1, const CDPoint& touch2,
                              const CVecElement* element1, const CVecElement* element2,
                              CDPoint* centre);
// The circle through both points touching the element near touch.
int DispatchTwoPointsTangent(const CDPoint& p1, const CDPoint& p2, const CDPoint& touch,
                             const CVecElement* element, CDPoint* centre, double* radius);
// The circle touching both elements near their touch points and passing through through.
int DispatchTwoTangentsPoint(const CDPoint& touch1, const CDPoint& touch2, const CDPoint& through,
                             const CVecElement* element1, const CVecElement* element2,
                             CDPoint* centre, double* radius);
// The circle touching the three elements near their touch points.
int DispatchThreeTangents(const CDPoint touch[3], const CVecElement* const element[3],
                          CDPoint* centre, double* radius);
