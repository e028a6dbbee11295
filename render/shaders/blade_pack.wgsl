// Blade placement, light patch, film curve and picture grade, live share, dryness, the blade
// point and the packing of a live blade: free of uniforms, shared by the bake and the frame.
