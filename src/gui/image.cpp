#include "gui/image.h"

#include <cstdio>

#include "core/services.h"
#include "gui/window.h"

namespace {

// An empty 32-bit surface of the picture's size in the widget colour;
// null (reported) when SDL cannot make one.
SDL_Surface* ColouredCopy(const SDL_Surface* picture, SDL_Color colour)
{
    SDL_Surface* copy = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 32,
                                             0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    if (!copy) {
        std::fprintf(stderr, "Unable to create SDL Surface for XPM data: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_FillRect(copy, nullptr, SDL_MapRGB(copy->format, colour.r, colour.g, colour.b));
    return copy;
}

// The picture turned by 180 degrees, pixel by pixel, its key pixels left in
// the widget colour.
SDL_Surface* RotatedCopy(SDL_Surface* picture, SDL_Color colour, Uint32 key_pixel)
{
    SDL_Surface* rotated = ColouredCopy(picture, colour);
    if (!rotated)
        return nullptr;
    const bool lock_picture = SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) == 0;
    const bool lock_rotated = SDL_MUSTLOCK(rotated) && SDL_LockSurface(rotated) == 0;
    const int w = picture->w, h = picture->h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Uint32 pixel = EG_Draw_GetPixel(picture, w - 1 - x, h - 1 - y);
            if (pixel == key_pixel)
                continue;
            Uint8 r, g, b;
            SDL_GetRGB(pixel, picture->format, &r, &g, &b);
            EG_Draw_PutPixel(rotated, x, y, SDL_MapRGB(rotated->format, r, g, b));
        }
    }
    if (lock_rotated)
        SDL_UnlockSurface(rotated);
    if (lock_picture)
        SDL_UnlockSurface(picture);
    return rotated;
}

EG_BOOL PaintImage(EG_Widget* widget, SDL_Rect)
{
    SDL_Rect area;
    void* payload;
    SDL_Color colour;
    SDL_Surface* surface;
    if (!EG_Widget_GetPaintContext(widget, &area, &payload, nullptr, &colour, &surface))
        return EG_TRUE;
    const EG_Image* image = static_cast<const EG_Image*>(payload);
    if (!image)
        return EG_TRUE;
    EG_Draw_Box(surface, &area, &colour);

    // The blit is not mirrored by the drawing layer: when flipped, the turned
    // copy goes where the area lands on the turned screen.
    SDL_Surface* picture;
    int x, y;
    if (!EG_Graphics_IsFlipped()) {
        picture = image->normal_ptr;
        if (!picture)
            return EG_TRUE;
        x = area.x + (area.w - picture->w) / 2;
        y = area.y + (area.h - picture->h) / 2;
    } else {
        picture = image->rotated_ptr;
        if (!picture)
            return EG_TRUE;
        x = surface->w + (area.w - picture->w) / 2 - area.x - area.w;
        y = surface->h + (area.h - picture->h) / 2 - area.y - area.h;
    }
    SDL_Rect where = EG_MakeRect(x, y, picture->w, picture->h);
    SDL_BlitSurface(picture, nullptr, surface, &where);
    Host->UpdateDisplay();
    return EG_TRUE;
}

void DestroyImage(EG_Widget* widget)
{
    if (!widget) {
        EG_Say(EG_LOG_ERROR, "%sTried to Destroy EG_Image with widget_ptr=NULL");
        return;
    }
    EG_Image* image = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_IMAGE, EG_Image);
    if (!image)
        return;
    if (image->normal_ptr)
        SDL_FreeSurface(image->normal_ptr);
    if (image->rotated_ptr)
        SDL_FreeSurface(image->rotated_ptr);
    image->normal_ptr = nullptr;
    image->rotated_ptr = nullptr;
    EG_SharedCallback_Destroy(widget);
}

}  // namespace

EG_Widget* EG_Image_Create(const char* name_ptr, SDL_Color colour, int value,
                           SDL_Surface* picture, SDL_Rect area, Uint32 key)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_IMAGE, "EG_Image", sizeof(EG_Image), PaintImage, EG_SharedCallback_Event,
        EG_SharedCallback_Visible, EG_SharedCallback_RefuseEnabled,
        EG_SharedCallback_RefuseGotFocus, EG_SharedCallback_AcceptLostFocus,
        EG_SharedCallback_Stopped, EG_SharedCallback_AcceptAttached, DestroyImage, EG_FALSE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_Image* image = static_cast<EG_Image*>(EG_Widget_GetPayload(widget));
    image->value = value;
    image->normal_ptr = nullptr;
    image->rotated_ptr = nullptr;
    if (!picture)
        return widget;

    const Uint32 key_pixel =
        SDL_MapRGB(picture->format, key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
    SDL_SetColorKey(picture, SDL_SRCCOLORKEY, key_pixel);
    image->normal_ptr = ColouredCopy(picture, colour);
    if (image->normal_ptr)
        SDL_BlitSurface(picture, nullptr, image->normal_ptr, nullptr);
    image->rotated_ptr = RotatedCopy(picture, colour, key_pixel);
    return widget;
}

EG_BOOL EG_Image_SetValue(EG_Widget* widget, int value)
{
    EG_Image* image = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_IMAGE, EG_Image);
    if (!image)
        return EG_FALSE;
    image->value = value;
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

int EG_Image_GetValue(EG_Widget* widget)
{
    EG_Image* image = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_IMAGE, EG_Image);
    return image ? image->value : EG_FALSE;
}
