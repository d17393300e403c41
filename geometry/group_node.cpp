// GroupNode drawing and the operations it hands on to its children.
// Depends on render (Texture) and GL.
#include "geometry/group_node.h"

#include <GL/gl.h>

#include "render/texture.h"

void GroupNode::draw(float frame) {
    glPushMatrix();
    glTranslatef(x, y, z);
    // OpenGL multiplies each call onto the right of the matrix, so a child's vertex is turned
    // about z first, then y, then x, and moved last.
    if (rotation.x != 0) glRotatef(rotation.x, 1, 0, 0);
    if (rotation.y != 0) glRotatef(rotation.y, 0, 1, 0);
    if (rotation.z != 0) glRotatef(rotation.z, 0, 0, 1);
    // glPopMatrix restores only the matrix, so this binding outlasts the call; with a null texture
    // the children start with whatever was bound before.
    if (texture) texture->bind();
    for (SceneObject* child : children) child->draw(frame);
    glPopMatrix();
}

void GroupNode::drawWireframe(float frame) {
    glPushMatrix();
    glTranslatef(x, y, z);
    for (SceneObject* child : children) child->drawWireframe(frame);
    glPopMatrix();
}

void GroupNode::computeNormals() {
    for (SceneObject* child : children) child->computeNormals();
}

// A child listed twice gets the call twice.
void GroupNode::flipNormals() {
    for (SceneObject* child : children) child->flipNormals();
}

// The group's own position is not scaled.
void GroupNode::scaleVertices(float factor) {
    for (SceneObject* child : children) child->scaleVertices(factor);
}
